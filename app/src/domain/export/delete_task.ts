// The record of one camera-side delete, kept by the content manager while the back end works
// through the paths, and the notice the page shows when it has ended.
import type { DeleteEvent, DeleteOutcome, DeleteSummary } from "../../adapters/commands";
import { failureText } from "../failure";
import { fill, texts } from "../texts";

export interface DeleteTask {
  phase: "idle" | "running" | "done";
  paths: readonly string[];
  total: number;
  done: number;
  entries: readonly { path: string; outcome: DeleteOutcome }[];
  summary: DeleteSummary | null;
  errorKind: string | null;
  /** The page has finished its own work after the delete (forgetting files, listing again). */
  settled: boolean;
}

export const idleDeleteTask: DeleteTask = {
  phase: "idle",
  paths: [],
  total: 0,
  done: 0,
  entries: [],
  summary: null,
  errorKind: null,
  settled: true,
};

export function beginDelete(paths: readonly string[]): DeleteTask {
  return {
    ...idleDeleteTask,
    phase: "running",
    paths: [...paths],
    total: paths.length,
    settled: false,
  };
}

export function applyDeleteEvent(task: DeleteTask, message: DeleteEvent): DeleteTask {
  switch (message.event) {
    case "started":
      return { ...task, phase: "running", total: message.data.total };
    case "fileDone": {
      // A late message of an ended delete, or one about a path we never asked for, is noise.
      const { done, path, outcome } = message.data;
      if (task.phase === "done" || !task.paths.includes(path)) return task;
      return { ...task, done, entries: [...task.entries, { path, outcome }] };
    }
    case "finished":
      return { ...task, phase: "done", summary: message.data.summary };
  }
}

export function rejectDelete(task: DeleteTask, errorKind: string): DeleteTask {
  return { ...task, phase: "done", errorKind };
}

export function settleDelete(task: DeleteTask): DeleteTask {
  return { ...task, settled: true };
}

export function isDeleteInProgress(task: DeleteTask): boolean {
  return task.phase === "running" || !task.settled;
}

/** The paths the back end reports as deleted: the ones the page may forget. */
export function deletedPaths(task: DeleteTask): string[] {
  return task.entries.filter((entry) => entry.outcome === "Deleted").map((entry) => entry.path);
}

const lastPart = (path: string) => path.split("/").filter(Boolean).pop() ?? path;

/** The toast at the end of a delete (an error toast when the delete could not run). */
export function deleteNotice(task: DeleteTask): string {
  const { browse } = texts;
  if (task.errorKind !== null) {
    const reason = failureText({ kind: task.errorKind, message: "" });
    return fill(browse.deleteNotStarted, { reason });
  }
  const { summary } = task;
  if (!summary) return fill(browse.deleteNotStarted, { reason: texts.error.unknownKind });
  if (summary.deleted === summary.total)
    return fill(browse.deleteDoneAll, { count: summary.deleted });
  const head = fill(browse.deleteDoneSome, { deleted: summary.deleted, total: summary.total });
  const others = task.entries
    .filter((entry) => entry.outcome !== "Deleted")
    .map((entry) => `${lastPart(entry.path)} ${browse.deleteOutcome[entry.outcome]}`);
  return others.length > 0 ? `${head} — ${others.join("; ")}` : head;
}
