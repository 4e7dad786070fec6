export { ExportManager, jobDoneNotice, type ConflictDecision, type ExportCalls } from "./export_manager";
export { type ExportPhase, type ExportView } from "./export_state";
export {
  applyDeleteEvent,
  beginDelete,
  deleteNotice,
  deletedPaths,
  idleDeleteTask,
  isDeleteInProgress,
  rejectDelete,
  settleDelete,
  type DeleteTask,
} from "./delete_task";

import type { ExportSide } from "../camera/supervision";
import type { ExportManager } from "./export_manager";

/** What the connection supervision reads of the export, and its one request: resume. */
export const exportSideOf = (manager: ExportManager): ExportSide => ({
  underWay: () => manager.view.underWay,
  resumable: () => manager.view.resumable,
  resume: () => manager.resume(),
  subscribe: manager.subscribe,
});
