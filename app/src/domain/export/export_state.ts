// The one export job the page follows, as a single value that each action replaces whole. The
// back end owns the job; this value only mirrors what its channel messages and the last finished
// round said, so the figures never run ahead of what the back end reported.
import type {
  ExportEvent,
  ExportTargetArg,
  FileRecord,
  JobSnapshot,
} from "../../adapters/commands";

export type Round =
  | { kind: "none" }
  | { kind: "starting" }
  | { kind: "running"; cancelling: boolean }
  | { kind: "ended"; state: string };

export interface PendingConflict {
  cameraFileName: string;
  targetPath: string;
}

export interface FileProgress {
  currentFile: string;
  bytesTransferred: number;
  fileBytes: number;
}

export interface ExportState {
  jobId: string | null;
  round: Round;
  scopeTotal: number;
  snapshot: JobSnapshot | null;
  /**
   * The job's results as they arrive, at most one per path: the last finished round's, with each
   * of the current round's results put in its file's place.
   */
  optimistic: FileRecord[];
  /**
   * The files that a retry or resume sends again and that have no result of this round yet. Their
   * earlier failure no longer stands, so they read as waiting (or sending) instead.
   */
  resending: readonly string[];
  conflict: PendingConflict | null;
  target: ExportTargetArg | null;
  progress: FileProgress | null;
  /**
   * The job a start in flight would replace. The back end keeps it when it refuses the start, so
   * the page forgets it only when the new job's "started" arrives, and a refusal gives it back.
   */
  replacing: ExportState | null;
}

export type ExportAction =
  | { type: "startRequested"; target: ExportTargetArg; total: number }
  | { type: "retryRequested" }
  | { type: "resumeRequested" }
  | { type: "cancelRequested" }
  | { type: "discarded" }
  | { type: "conflictResolved" }
  | { type: "actionFailed" }
  | { type: "message"; message: ExportEvent };

export const initialExportState: ExportState = {
  jobId: null,
  round: { kind: "none" },
  scopeTotal: 0,
  snapshot: null,
  optimistic: [],
  resending: [],
  conflict: null,
  target: null,
  progress: null,
  replacing: null,
};

/** The files a further round sends again, as the back end picks them, in the job's order. */
function filesSentAgain(state: ExportState, resume: boolean): string[] {
  const results = state.snapshot?.results ?? state.optimistic;
  return results
    .filter(
      (row) => row.outcome === "Failed" && (!resume || row.failureReason === "ConnectionLost"),
    )
    .map((row) => row.path);
}

function applyMessage(state: ExportState, message: ExportEvent): ExportState {
  if (message.event === "started") {
    const { jobId, total } = message.data;
    if (state.jobId !== null && state.jobId !== jobId) {
      return {
        ...initialExportState,
        jobId,
        round: { kind: "starting" },
        scopeTotal: total,
        target: state.target,
      };
    }
    return {
      ...state,
      jobId,
      round: { kind: "starting" },
      scopeTotal: state.scopeTotal > 0 ? state.scopeTotal : total,
      replacing: null,
    };
  }
  if (message.data.jobId !== state.jobId) return state;
  switch (message.event) {
    case "progress": {
      const { currentFile, bytesTransferred, fileBytes } = message.data;
      return {
        ...state,
        round:
          state.round.kind === "running" ? state.round : { kind: "running", cancelling: false },
        progress: { currentFile, bytesTransferred, fileBytes },
      };
    }
    case "fileDone": {
      const { result } = message.data;
      const at = state.optimistic.findIndex((row) => row.path === result.path);
      const optimistic =
        at < 0
          ? [...state.optimistic, result]
          : state.optimistic.map((row, index) => (index === at ? result : row));
      // A file's last progress may have fallen to the back end's 100 ms throttle; its result says
      // how far it got, so the line does not stand at a stale figure while the next file waits.
      const progress =
        state.progress?.currentFile === result.path
          ? { ...state.progress, bytesTransferred: result.bytesTransferred }
          : state.progress;
      const resending = state.resending.includes(result.path)
        ? state.resending.filter((path) => path !== result.path)
        : state.resending;
      return { ...state, optimistic, resending, progress };
    }
    case "conflict": {
      const { cameraFileName, targetPath } = message.data;
      return {
        ...state,
        round:
          state.round.kind === "starting" ? { kind: "running", cancelling: false } : state.round,
        conflict: { cameraFileName, targetPath },
      };
    }
    case "finished":
      return {
        ...state,
        round: { kind: "ended", state: message.data.state },
        snapshot: message.data.job,
        optimistic: message.data.job.results,
        resending: [],
        conflict: null,
        progress: null,
      };
  }
}

export function exportReducer(state: ExportState, action: ExportAction): ExportState {
  switch (action.type) {
    case "startRequested":
      return {
        ...initialExportState,
        jobId: state.jobId,
        round: { kind: "starting" },
        scopeTotal: action.total,
        target: action.target,
        replacing: state.replacing ?? state,
      };
    case "retryRequested":
    case "resumeRequested":
      return {
        ...state,
        round: { kind: "starting" },
        resending: filesSentAgain(state, action.type === "resumeRequested"),
        conflict: null,
        progress: null,
        replacing: null,
      };
    case "cancelRequested":
      return state.round.kind === "running"
        ? { ...state, round: { kind: "running", cancelling: true } }
        : state;
    case "discarded":
      return initialExportState;
    case "conflictResolved":
      return { ...state, conflict: null };
    case "actionFailed":
      if (state.round.kind === "starting" && state.replacing) return state.replacing;
      return {
        ...state,
        round: state.round.kind === "starting" ? { kind: "none" } : state.round,
        resending: state.round.kind === "starting" ? [] : state.resending,
        progress: null,
      };
    case "message":
      return applyMessage(state, action.message);
  }
}

export type ExportPhase =
  "noExport" | "awaitingDecision" | "starting" | "exporting" | "stopped" | "settled";

export interface OutcomeCounts {
  succeeded: number;
  failed: number;
  skipped: number;
  cancelled: number;
}

export function countOutcomes(results: readonly FileRecord[]): OutcomeCounts {
  const counts = { succeeded: 0, failed: 0, skipped: 0, cancelled: 0 };
  for (const { outcome } of results) {
    if (outcome === "Succeeded") counts.succeeded += 1;
    else if (outcome === "Failed") counts.failed += 1;
    else if (outcome === "Skipped") counts.skipped += 1;
    else if (outcome === "Cancelled") counts.cancelled += 1;
  }
  return counts;
}

/**
 * Where a file of the job stands: its result; or to be sent again, by this round or, for a file
 * lost with the connection, by the round that resumes once the camera is back.
 */
export type ResultStage = "done" | "waiting" | "sending" | "awaitingCamera";

export interface ResultRowView {
  record: FileRecord;
  stage: ResultStage;
}

export interface ExportView {
  phase: ExportPhase;
  /** The export is starting, running or waiting for a conflict decision. */
  underWay: boolean;
  cancelling: boolean;
  hasJob: boolean;
  jobId: string | null;
  target: ExportTargetArg | null;
  conflict: PendingConflict | null;
  /** The results that stand: a file being sent again has none until this round gives it one. */
  results: readonly FileRecord[];
  /** Every file the job has a line for, in the job's order, each with where it stands. */
  rows: readonly ResultRowView[];
  total: number;
  succeeded: number;
  /** Files that need nothing more: exported, or skipped because the folder had them already. */
  settled: number;
  /** Files this round sends again that have no new result yet. */
  pending: number;
  unfinished: number;
  resumable: number;
  manualRetry: number;
  /** The job's files lost with the connection wait for the camera: the resume loop goes on. */
  waitingToResume: boolean;
  /** Nothing is left to do and the user stopped the job: some of its files were cancelled. */
  cancelled: boolean;
  summary: OutcomeCounts;
  currentFile: string | null;
  bytesTransferred: number;
  fileBytes: number;
}

export function viewExport(state: ExportState): ExportView {
  const { snapshot, round } = state;
  const midRound = round.kind === "starting" || round.kind === "running";
  // Between rounds the last finished round's snapshot is the job's word; during a round the
  // results arriving on top of it are.
  const all = snapshot && !midRound ? snapshot.results : state.optimistic;
  // Files lost with the connection are sent again by themselves once the camera is back, so their
  // failure does not stand while they wait for it either.
  const resending = new Set(
    midRound
      ? state.resending
      : (snapshot?.resumable ?? 0) > 0
        ? all
            .filter((row) => row.outcome === "Failed" && row.failureReason === "ConnectionLost")
            .map((row) => row.path)
        : [],
  );
  const currentFile = state.progress?.currentFile ?? null;
  const rows = all.map((record): ResultRowView => ({
    record,
    stage: !resending.has(record.path)
      ? "done"
      : !midRound
        ? "awaitingCamera"
        : record.path === currentFile
          ? "sending"
          : "waiting",
  }));
  const results = resending.size > 0 ? all.filter((row) => !resending.has(row.path)) : all;
  const summary = countOutcomes(results);
  // A file sent again is unfinished until its new result comes, whatever the screen says of it.
  const failed = all.filter((row) => row.outcome === "Failed");
  const fromSnapshot = snapshot !== null && !midRound;
  const unfinished = fromSnapshot ? snapshot.unfinished : failed.length;
  const resumable = fromSnapshot
    ? snapshot.resumable
    : failed.filter((row) => row.failureReason === "ConnectionLost").length;
  const succeeded = fromSnapshot ? snapshot.succeeded : summary.succeeded;

  let phase: ExportPhase;
  if (state.jobId === null && round.kind === "none") phase = "noExport";
  else if (state.conflict) phase = "awaitingDecision";
  else if (round.kind === "starting") phase = "starting";
  else if (round.kind === "running") phase = "exporting";
  else if (round.kind === "none") phase = unfinished > 0 ? "stopped" : "settled";
  else
    phase =
      unfinished > 0 || (round.state === "Failed" && results.length === 0) ? "stopped" : "settled";

  return {
    phase,
    underWay: phase === "starting" || phase === "exporting" || phase === "awaitingDecision",
    cancelling: round.kind === "running" && round.cancelling,
    hasJob: state.jobId !== null || round.kind !== "none",
    jobId: state.jobId,
    target: state.target,
    conflict: state.conflict,
    results,
    rows,
    total: snapshot ? snapshot.total : state.scopeTotal,
    succeeded,
    settled: succeeded + summary.skipped,
    pending: all.length - results.length,
    unfinished,
    resumable,
    manualRetry: Math.max(0, unfinished - resumable),
    waitingToResume: phase === "stopped" && resumable > 0,
    cancelled: phase === "settled" && summary.cancelled > 0,
    summary,
    currentFile,
    bytesTransferred: state.progress?.bytesTransferred ?? 0,
    fileBytes: state.progress?.fileBytes ?? 0,
  };
}
