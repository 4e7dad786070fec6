// The tasks tab: the job's progress card and its per-file results, and the conflict question while
// the round waits for one.
import { useState, useSyncExternalStore } from "react";
import type { ExportTargetArg, FileRecord } from "../../adapters/commands";
import type { ExportManager } from "../../domain/export/export_manager";
import type { ResultRowView } from "../../domain/export/export_state";
import { wholePercent } from "../../domain/camera/storage_line";
import { formatBytes } from "../../domain/sizes";
import { fill, texts } from "../../domain/texts";
import { Button, Dialog, PathText, Phrases } from "../common";
import "./export.css";

/** The text after the last "/", or the whole text when that part is empty. */
export function fileNameOf(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return name === "" ? path : name;
}

export function targetText(target: ExportTargetArg | null): string {
  if (!target) return "";
  return target.kind === "path" ? target.path : target.name;
}

const outcomeMark: Record<FileRecord["outcome"], string> = {
  Succeeded: "✓",
  Failed: "!",
  Skipped: "–",
  Cancelled: "✕",
};

export interface ExportScreenProps {
  exportManager: ExportManager;
  /** The conflict question shows only while this tab is on screen. */
  shown: boolean;
}

export function ExportScreen({ exportManager, shown }: ExportScreenProps) {
  const view = useSyncExternalStore(exportManager.subscribe, exportManager.getView);
  const { phase, total, settled, summary, rows } = view;
  const ended = phase === "stopped" || phase === "settled";
  // A skipped file needs nothing more: the folder has it already.
  const percent = total > 0 ? wholePercent(settled / total) : 0;

  let currentLine: string;
  if (view.currentFile) currentLine = fileNameOf(view.currentFile);
  else if (!ended) currentLine = texts.export.waiting;
  else if (view.waitingToResume) currentLine = texts.export.waitingToResume;
  else if (view.cancelled) currentLine = texts.export.endedCancelled;
  else currentLine = texts.export.ended;
  const bytesLine =
    view.currentFile && view.bytesTransferred > 0
      ? view.fileBytes > 0
        ? fill(texts.export.bytesProgressFile, {
            bytes: formatBytes(view.bytesTransferred),
            fileBytes: formatBytes(view.fileBytes),
          })
        : fill(texts.export.bytesProgressTotal, { bytes: formatBytes(view.bytesTransferred) })
      : null;

  // Shown while the round can still be stopped, disabled until the back end has named the job.
  const canCancel = view.jobId !== null && !view.cancelling;

  return (
    <div className="export-screen two-columns">
      <section
        className="export-card export-progress"
        aria-label={texts.export.progressLabel}
        tabIndex={-1}
      >
        <h2 className="export-caption">{texts.export.progressLabel}</h2>
        <p className="export-figure">
          {settled}/{total}
        </p>
        <div
          className="export-bar"
          role="progressbar"
          aria-label={texts.export.progressLabel}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <span className="export-bar-fill" style={{ width: `${percent}%` }} />
        </div>
        <p className="export-current">{currentLine}</p>
        {bytesLine && <p className="export-bytes">{bytesLine}</p>}
        {summary.skipped > 0 && (
          <p className="export-skipped">
            {fill(texts.export.skippedNote, { count: summary.skipped })}
          </p>
        )}
        <p className="export-target">
          <PathText template={texts.export.targetLine} path={targetText(view.target)} />
        </p>
        {view.underWay && (
          <Button
            variant="dangerOutline"
            disabled={!canCancel}
            aria-busy={view.cancelling || undefined}
            onClick={() => void exportManager.cancel()}
          >
            {view.cancelling && <span className="spinner" aria-hidden="true" />}
            {texts.export.cancel}
          </Button>
        )}
        {ended && view.manualRetry > 0 && (
          <>
            <p className="export-note">
              {fill(texts.export.unfinishedNoteManual, { count: view.manualRetry })}
            </p>
            <Button variant="primary" onClick={() => void exportManager.retry()}>
              {fill(texts.export.retryUnfinished, { count: view.manualRetry })}
            </Button>
          </>
        )}
        {ended && view.unfinished > 0 && view.manualRetry === 0 && (
          <p className="export-note">
            {fill(texts.export.unfinishedNote, { count: view.unfinished })}
          </p>
        )}
      </section>
      <section
        className={rows.length > 0 ? "export-card export-results" : "export-results"}
        aria-label={texts.export.resultsTitle}
      >
        {rows.length > 0 && (
          <>
            <p className="export-summary" role="status">
              {fill(texts.export.summary, summary)}
              {view.pending > 0 && fill(texts.export.pendingSuffix, { count: view.pending })}
            </p>
            <ul className="result-list">
              {rows.map((row) => (
                <ResultRow key={row.record.path} row={row} />
              ))}
            </ul>
          </>
        )}
      </section>
      {shown && <ConflictDialog exportManager={exportManager} />}
    </div>
  );
}

function ResultRow({ row }: { row: ResultRowView }) {
  const { record: result, stage } = row;
  const name = <span className="result-name">{fileNameOf(result.path)}</span>;
  // A file sent again shows no earlier failure: only a result of this round stands.
  if (stage !== "done")
    return (
      <li
        className={`result-row result-${stage === "sending" ? "sending" : "waiting"}`}
        aria-busy={stage === "sending" || undefined}
      >
        <span className="result-mark" aria-hidden="true">
          {stage === "sending" ? "↓" : "…"}
        </span>
        <span className="result-text">
          {name}
          <span className="result-detail">{texts.export.stageDetail[stage]}</span>
        </span>
        <span className="result-tag">{texts.export.stage[stage]}</span>
      </li>
    );
  const check = result.verified ? texts.export.verified : texts.export.unverified;
  const reason = result.failureReason
    ? ` · ${fill(texts.export.reasonSuffix, { reason: texts.export.failureReason[result.failureReason] })}`
    : "";
  return (
    <li className={`result-row result-${result.outcome.toLowerCase()}`}>
      <span className="result-mark" aria-hidden="true">
        {outcomeMark[result.outcome]}
      </span>
      <span className="result-text">
        {name}
        <span className="result-detail">
          {check}
          {reason}
        </span>
      </span>
      <span className="result-tag">{texts.export.outcome[result.outcome]}</span>
    </li>
  );
}

function ConflictDialog({ exportManager }: { exportManager: ExportManager }) {
  const { conflict } = useSyncExternalStore(exportManager.subscribe, exportManager.getView);
  const [applyToAll, setApplyToAll] = useState(false);
  const decide = (decision: "overwrite" | "skip" | "cancel") => {
    void exportManager.decide(decision, applyToAll);
    setApplyToAll(false);
  };
  return (
    <Dialog
      open={conflict !== null}
      title={
        <>
          <Phrases text={fill(texts.conflict.title, { name: conflict?.cameraFileName ?? "" })} />
          <br />
          <Phrases text={texts.conflict.titleQuestion} />
        </>
      }
      subtitle={texts.conflict.body}
      // The round waits for an answer, so the question cannot be dismissed; the focus starts on
      // skipping, which keeps the file already there.
      footer={
        <>
          <Button onClick={() => decide("cancel")}>{texts.conflict.cancelExport}</Button>
          <Button variant="primary" autoFocus onClick={() => decide("skip")}>
            {texts.conflict.skip}
          </Button>
          <Button variant="dangerOutline" onClick={() => decide("overwrite")}>
            {texts.conflict.overwrite}
          </Button>
        </>
      }
    >
      <dl className="conflict-places">
        <dt>{texts.conflict.cameraLabel}</dt>
        <dd>{conflict?.cameraFileName}</dd>
        <dt>{texts.conflict.targetLabel}</dt>
        <dd>
          <PathText path={conflict?.targetPath ?? ""} />
        </dd>
      </dl>
      <label className="conflict-apply">
        <input
          type="checkbox"
          checked={applyToAll}
          onChange={(event) => setApplyToAll(event.target.checked)}
        />
        {texts.conflict.applyToAll}
      </label>
    </Dialog>
  );
}
