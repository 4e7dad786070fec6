// The camera request queue, the three state machines of the page, the previews the content
// manager hosts, the supervision around the camera and the storage persistence request, created
// once by the root and kept for the life of the page.
import { cameraService, contentsService, exportService } from "../adapters/commands";
import { createStoragePersistence, type StoragePersistence } from "../adapters/storage_persistence";
import { ContentManager } from "../domain/browse/content_manager";
import { CameraManager } from "../domain/camera/camera_manager";
import { ConnectionSupervisor } from "../domain/camera/supervision";
import { deleteNotice } from "../domain/export/delete_task";
import { failureText } from "../domain/failure";
import { ExportManager } from "../domain/export/export_manager";
import type { FullPreviewer } from "../domain/preview/full_preview";
import type { PreviewMemoryCache } from "../domain/preview/memory_cache";
import type { PreviewPipeline } from "../domain/preview/pipeline";
import { RequestQueue, queueServices } from "../domain/request_queue";
import {
  readLastCameraAddress,
  readLastConnectedUdn,
  readLastDirectory,
  writeLastCameraAddress,
  writeLastConnectedUdn,
  writeLastDirectory,
} from "../domain/storage";
import { fill, texts } from "../domain/texts";
import { buildPreviews, type Previews } from "./previews";
import type { Notices } from "../ui/common/toasts";
import type { CacheControl } from "../ui/settings/useSettings";

export interface Core {
  camera: CameraManager;
  content: ContentManager;
  /** The thumbnails of the photos browsed. */
  previews: PreviewPipeline;
  /** The thumbnails and file information held in memory, which the screen tells what it shows. */
  previewMemory: PreviewMemoryCache;
  fullPreview: FullPreviewer;
  /** The caches as the settings page releases and measures them. */
  caches: CacheControl;
  exports: ExportManager;
  supervisor: ConnectionSupervisor;
  /** Asked once the page starts; its answer goes into the diagnostic report. */
  persistence: StoragePersistence;
  /** Wires the managers to each other and to the queue; answers the undoing. */
  start(): () => void;
}

export function createCore(notices: Notices): Core {
  // The page's one camera request queue: every camera request of every flow passes through it.
  const requestQueue = new RequestQueue();
  const { camera: queuedCamera, contents: queuedContents } = queueServices(
    requestQueue,
    cameraService,
    contentsService,
  );
  const camera = new CameraManager(queuedCamera, {
    lastConnectedUdn: readLastConnectedUdn,
    setLastConnectedUdn: writeLastConnectedUdn,
    lastCameraAddress: readLastCameraAddress,
    setLastCameraAddress: writeLastCameraAddress,
  });
  // Built by the content manager's constructor, which hosts them.
  let built: Previews | null = null;
  const content = new ContentManager({
    contents: queuedContents,
    previews: (host) =>
      (built = buildPreviews(queuedContents, host, {
        onFullPreviewUnavailable: (what, busy) =>
          notices.notify(
            busy !== undefined
              ? fill(texts.browse.photoBusyHint, { reason: failureText(busy) })
              : what === "video"
                ? texts.browse.videoExportHint
                : texts.browse.photoExportHint,
          ),
      })),
    remembered: { read: readLastDirectory, remember: writeLastDirectory },
    onRelisted: (name) => notices.notify(fill(texts.browse.relistedToast, { dir: name })),
    onListingFailed: (text) =>
      notices.notifyError(fill(texts.error.withMessage, { message: text })),
    onDeleteFinished: (task) => {
      const text = deleteNotice(task);
      if (task.errorKind) notices.notifyError(text);
      else notices.notify(text);
    },
  });
  if (!built) throw new Error("the content manager did not build its previews");
  const { previews, caches: previewCaches, fullPreview }: Previews = built;
  const caches: CacheControl = {
    cacheUsage: () => previewCaches.cacheUsage(),
    clearCaches: () => content.clearCaches(),
    cacheCounters: () => previewCaches.counters.snapshot(),
  };
  const exports = new ExportManager(exportService, notices, () => camera.noteUnreachable());
  const supervisor = new ConnectionSupervisor({
    camera,
    exports: {
      underWay: () => exports.view.underWay,
      resumable: () => exports.view.resumable,
      resume: () => exports.resume(),
      subscribe: exports.subscribe,
    },
    lastActivityAt: () => requestQueue.lastActivityAt,
    applyEventChanges: (changes) =>
      content.applyEventChanges(changes.added, changes.deleted, changes.updated),
    reportError: notices.reportFailure,
  });

  function start() {
    const undo: (() => void)[] = [requestQueue.onOutcome(camera.noteCameraOutcome)];
    camera.onSessionChange((change) => {
      if (change.kind === "established") content.sessionEstablished(change.udn);
      else content.sessionLost();
    });

    // Every new storage list of the status goes to the content manager; its day loading rests
    // while the camera reconnects or an export is under way.
    let storages = camera.status?.storages ?? null;
    let paused = false;
    const follow = () => {
      const next = camera.status?.storages ?? null;
      if (next !== storages) {
        storages = next;
        content.syncStorages(next);
      }
      const pause = camera.phase === "reconnecting" || exports.view.underWay;
      if (pause !== paused) {
        paused = pause;
        content.setDayLoadsPaused(pause);
        // The export's requests, or the lost camera, no longer hold it.
        if (!pause) previews.cameraMayBeFree();
      }
    };
    undo.push(camera.model.subscribe(follow), exports.subscribe(follow));
    follow();

    supervisor.start();
    undo.push(() => supervisor.stop());
    return () => {
      for (const step of undo.reverse()) step();
      camera.onSessionChange(() => {});
    };
  }

  const persistence = createStoragePersistence();

  return {
    camera,
    content,
    previews,
    previewMemory: previewCaches.memory,
    fullPreview,
    caches,
    exports,
    supervisor,
    persistence,
    start,
  };
}
