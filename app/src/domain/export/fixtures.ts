// Export results and job snapshots for the tests.
import type { FileRecord, JobSnapshot } from "../../adapters/commands";

export function record(
  path: string,
  outcome: FileRecord["outcome"],
  reason: FileRecord["failureReason"] = null,
): FileRecord {
  return {
    path,
    outcome,
    failureReason: reason,
    verified: outcome === "Succeeded",
    bytesTransferred: 0,
  };
}

export function snapshot(jobId: string, results: FileRecord[]): JobSnapshot {
  const failed = results.filter((r) => r.outcome === "Failed");
  return {
    jobId,
    attempts: 1,
    phase: failed.length > 0 ? "Stopped" : "Settled",
    succeeded: results.filter((r) => r.outcome === "Succeeded").length,
    total: results.length,
    unfinished: failed.length,
    resumable: failed.filter((r) => r.failureReason === "ConnectionLost").length,
    results,
  };
}
