// The export manager: starts the one job the page follows, takes in its channel messages, answers
// its conflict questions and offers retry, resume and discard. The back end does the work; every
// call here only asks and then mirrors what the job's channel reports.
import type {
  ExportEvent,
  ExportService,
  ExportTargetArg,
  JobSnapshot,
} from "../../adapters/commands";
import { Model } from "../camera/model";
import { failureNotice } from "../failure";
import { fill, texts } from "../texts";
import {
  countOutcomes,
  exportReducer,
  initialExportState,
  viewExport,
  type ExportAction,
  type ExportState,
  type ExportView,
} from "./export_state";

export type ExportCalls = Pick<
  ExportService,
  "start" | "retry" | "resume" | "cancel" | "discard" | "resolveConflict"
>;

export interface ExportNotices {
  notify(text: string): void;
  /** The general error toast for a failed call. */
  reportFailure(failure: unknown): void;
}

export type ConflictDecision = "overwrite" | "skip" | "cancel";

/**
 * The toast at the end of a round. A round cut off by a lost connection has not ended the job: its
 * files wait for the camera, and the job's end is told when the round that resumes them finishes.
 * Otherwise "已取消" when any file was cancelled, else the job's summary.
 */
export function roundEndNotice(job: JobSnapshot): string {
  if (job.resumable > 0) return fill(texts.export.waitingToResumeToast, { count: job.resumable });
  const counts = countOutcomes(job.results);
  if (counts.cancelled > 0) return texts.export.cancelledToast;
  return fill(texts.export.jobDoneToast, { summary: fill(texts.export.summary, counts) });
}

export class ExportManager {
  readonly model = new Model<ExportState, ExportAction>(exportReducer, initialExportState);
  readonly #calls: ExportCalls;
  readonly #notices: ExportNotices;
  readonly #onConnectionLost: () => void;
  #view: { state: ExportState; view: ExportView } | null = null;

  /**
   * `onConnectionLost` hears of a file lost with the connection as soon as its result comes, so
   * that the camera reads as gone before, or with, the notice that says so.
   */
  constructor(calls: ExportCalls, notices: ExportNotices, onConnectionLost: () => void = () => {}) {
    this.#calls = calls;
    this.#notices = notices;
    this.#onConnectionLost = onConnectionLost;
  }

  /** The read-outs, recomputed only when the state changed (a stable value for the screens). */
  get view(): ExportView {
    const state = this.model.state;
    if (this.#view?.state !== state) this.#view = { state, view: viewExport(state) };
    return this.#view.view;
  }

  readonly getView = (): ExportView => this.view;
  readonly subscribe = (listener: () => void) => this.model.subscribe(listener);

  async start(paths: readonly string[], target: ExportTargetArg): Promise<void> {
    this.model.dispatch({ type: "startRequested", target, total: paths.length });
    this.#notices.notify(fill(texts.export.startedToast, { count: paths.length }));
    await this.#round(() => this.#calls.start({ target, paths: [...paths] }, this.#handler()));
  }

  async retry(): Promise<void> {
    const { jobId, unfinished } = this.view;
    if (jobId === null) return;
    this.model.dispatch({ type: "retryRequested" });
    this.#notices.notify(fill(texts.export.resumeToast, { count: unfinished }));
    await this.#round(() => this.#calls.retry(jobId, this.#handler()));
  }

  async resume(): Promise<void> {
    const { jobId, resumable } = this.view;
    if (jobId === null) return;
    this.model.dispatch({ type: "resumeRequested" });
    let told = false;
    const handle = this.#handler();
    await this.#round(() =>
      this.#calls.resume(jobId, (message) => {
        if (message.event === "progress" && !told) {
          told = true;
          this.#notices.notify(fill(texts.export.resumedToast, { count: resumable }));
        }
        handle(message);
      }),
    );
  }

  async cancel(): Promise<void> {
    const { jobId } = this.view;
    if (jobId === null) return;
    this.model.dispatch({ type: "cancelRequested" });
    await this.#round(() => this.#calls.cancel(jobId));
  }

  async discard(): Promise<void> {
    const { jobId } = this.view;
    if (jobId !== null) {
      try {
        await this.#calls.discard(jobId);
      } catch (failure) {
        // The page forgets the job all the same, so this is news rather than an error.
        this.#notices.notify(failureNotice(failure));
      }
    }
    this.model.dispatch({ type: "discarded" });
  }

  async decide(decision: ConflictDecision, applyToAll: boolean): Promise<void> {
    const { jobId, conflict } = this.view;
    if (jobId === null) return;
    this.model.dispatch({ type: "conflictResolved" });
    if (decision === "overwrite") this.#notices.notify(texts.export.overwriteToast);
    if (decision === "skip")
      this.#notices.notify(
        fill(texts.export.skippedToast, { name: conflict?.cameraFileName ?? "" }),
      );
    await this.#round(() => this.#calls.resolveConflict(jobId, decision, applyToAll));
  }

  #handler(): (message: ExportEvent) => void {
    return (message) => {
      this.model.dispatch({ type: "message", message });
      if (
        (message.event === "fileDone" && message.data.result.failureReason === "ConnectionLost") ||
        (message.event === "finished" && message.data.job.resumable > 0)
      )
        this.#onConnectionLost();
      if (message.event === "finished") this.#notices.notify(roundEndNotice(message.data.job));
    };
  }

  async #round(call: () => Promise<unknown>): Promise<void> {
    try {
      await call();
    } catch (failure) {
      this.model.dispatch({ type: "actionFailed" });
      this.#notices.reportFailure(failure);
    }
  }
}
