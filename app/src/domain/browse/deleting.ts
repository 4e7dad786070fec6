// Deleting the export selection on the camera: the delete task follows the back end's events,
// what was deleted leaves the listing and the caches at once, and the folder is listed again
// unless the camera refused the delete.
import type { DeleteEvent } from "../content/records";
import { deletedPaths, type DeleteTask } from "../export/delete_task";
import { toCommandFailure } from "../failure";
import type { BrowseContext } from "./browse_context";
import type { FolderLoader } from "./folder_loader";

export async function deleteOnCamera(
  context: BrowseContext,
  loader: FolderLoader,
  paths: readonly string[],
  onFinished?: (task: DeleteTask) => void,
): Promise<void> {
  if (paths.length === 0) return;
  context.dispatch({ type: "deleteBegan", paths: [...paths] });
  let failed = false;
  try {
    await context.contents.deleteContents([...paths], (event: DeleteEvent) =>
      context.dispatch({ type: "deleteEvent", event }),
    );
  } catch (failure) {
    failed = true;
    context.dispatch({ type: "deleteRejected", kind: toCommandFailure(failure).kind });
  }
  const { caches, previews } = context;
  const gone = deletedPaths(context.state().delete);
  for (const path of gone) {
    caches.forgetPath(path);
    previews.forget(path);
  }
  caches.info.forget(gone);
  context.dispatch({ type: "deleteSettled", paths: gone });
  onFinished?.(context.state().delete);
  const shown = context.state().directory;
  if (!failed && shown !== null) void loader.load(shown, { paged: false });
}
