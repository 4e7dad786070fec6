// The root's side of the export, quit and cancel-reconnect flows: the questions it may hold, the
// dialogs that ask them, and the steps from the selection bar's export button to a started job.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import type { ExportTargetArg, QuitRequest } from "../../adapters/commands";
import type { CameraManager } from "../../domain/camera/camera_manager";
import type { ExportManager } from "../../domain/export/export_manager";
import { fill, texts } from "../../domain/texts";
import {
  Button,
  Dialog,
  Phrases,
  focusTargets,
  focusWhenDrawn,
  useLatest,
  type Notices,
} from "../common";
import { disconnectAction } from "../device/DeviceScreen";

export interface ExportFlowDeps {
  exportManager: ExportManager;
  camera: CameraManager;
  notices: Notices;
  /** The folder picker of the command adapter. */
  pickFolder(title: string): Promise<ExportTargetArg | null>;
  /** Selects the tasks tab. */
  showTasks(): void;
}

interface ReplaceQuestion {
  paths: readonly string[];
  target: ExportTargetArg;
}

export function useExportFlows(deps: ExportFlowDeps) {
  const latestRef = useLatest(deps);
  const { exportManager } = deps;
  const view = useSyncExternalStore(exportManager.subscribe, exportManager.getView);

  const [replaceQuestion, setReplaceQuestion] = useState<ReplaceQuestion | null>(null);
  const [cancelReconnectOpen, setCancelReconnectOpen] = useState(false);

  /** The selection bar's export button, with the paths that pass the format filter. */
  const exportSelection = useCallback(
    async (paths: readonly string[]) => {
      const { pickFolder, notices, exportManager: manager, showTasks } = latestRef.current;
      let target: ExportTargetArg | null;
      try {
        target = await pickFolder(texts.export.pickDir);
      } catch (failure) {
        notices.reportFailure(failure);
        return;
      }
      if (!target) return;
      if (manager.view.unfinished > 0) {
        setReplaceQuestion({ paths: [...paths], target });
        return;
      }
      void manager.start(paths, target);
      showTasks();
      focusWhenDrawn(focusTargets.exportCard);
    },
    [latestRef],
  );

  const replaceWithNew = () => {
    const question = replaceQuestion;
    setReplaceQuestion(null);
    if (!question) return;
    // start_export forgets the old stored job itself, so no discard is sent.
    void exportManager.start(question.paths, question.target);
    latestRef.current.showTasks();
    focusWhenDrawn(focusTargets.exportCard);
  };

  const keepOld = useCallback(() => {
    setReplaceQuestion(null);
    latestRef.current.showTasks();
    focusWhenDrawn(focusTargets.exportCard);
  }, [latestRef]);

  /** The camera card's "取消重连". */
  const cancelReconnect = useCallback(() => {
    const { exportManager: manager, camera, notices } = latestRef.current;
    if (manager.view.unfinished === 0) void disconnectAction(camera, notices);
    else setCancelReconnectOpen(true);
  }, [latestRef]);

  const discardAndDisconnect = useCallback(async () => {
    const { exportManager: manager, camera, notices } = latestRef.current;
    setCancelReconnectOpen(false);
    await manager.discard();
    await disconnectAction(camera, notices);
  }, [latestRef]);

  /** The back key: closes the first open question; false when none was open. */
  const closeForBack = useCallback((): boolean => {
    if (replaceQuestion) {
      keepOld();
      return true;
    }
    if (cancelReconnectOpen) {
      setCancelReconnectOpen(false);
      return true;
    }
    return false;
  }, [replaceQuestion, cancelReconnectOpen, keepOld]);

  const dialogs = (
    <>
      <Dialog
        open={replaceQuestion !== null}
        dismissable
        onDismiss={keepOld}
        title={texts.export.replaceTitle}
        subtitle={fill(texts.export.replaceBody, { count: view.unfinished })}
        footer={
          <>
            <Button variant="danger" onClick={replaceWithNew}>
              {texts.export.replaceConfirm}
            </Button>
            <Button variant="primary" autoFocus onClick={keepOld}>
              {texts.export.replaceKeep}
            </Button>
          </>
        }
      />
      <Dialog
        open={cancelReconnectOpen}
        dismissable
        onDismiss={() => setCancelReconnectOpen(false)}
        title={texts.connect.cancelReconnectTitle}
        subtitle={fill(texts.connect.cancelReconnectBody, { count: view.unfinished })}
        footer={
          <>
            <Button variant="danger" onClick={() => void discardAndDisconnect()}>
              {texts.connect.cancelReconnectConfirm}
            </Button>
            <Button variant="primary" autoFocus onClick={() => setCancelReconnectOpen(false)}>
              {texts.connect.cancelReconnectKeep}
            </Button>
          </>
        }
      />
    </>
  );

  return {
    replaceQuestion,
    cancelReconnectOpen,
    exportSelection,
    cancelReconnect,
    closeForBack,
    dialogs,
  };
}

export interface QuitFlowDeps {
  notices: Notices;
  /** Listens for the back end's quit question; answers the function that stops listening. */
  onQuitRequested(handler: (request: QuitRequest) => void): () => void;
  quit(): Promise<void>;
}

/**
 * The back end's question before quitting with an export unfinished. The root keeps it above its
 * error boundary, so that a page that failed to draw can still be quit.
 */
export function useQuitFlow(deps: QuitFlowDeps) {
  const latestRef = useLatest(deps);
  const [request, setRequest] = useState<QuitRequest | null>(null);
  useEffect(() => latestRef.current.onQuitRequested(setRequest), [latestRef]);
  const open = request !== null && (request.runningJobs > 0 || request.unfinishedFiles > 0);

  const keepExporting = useCallback(() => {
    setRequest(null);
    latestRef.current.notices.notify(texts.quit.keepRunning);
  }, [latestRef]);
  const quitNow = useCallback(() => {
    void latestRef.current.quit().catch(latestRef.current.notices.reportFailure);
  }, [latestRef]);
  /** The back key: closes the question; false when none was open. */
  const closeForBack = useCallback((): boolean => {
    if (!open) return false;
    setRequest(null);
    return true;
  }, [open]);

  const dialog = (
    <QuitDialog request={open ? request : null} onKeep={keepExporting} onQuit={quitNow} />
  );
  return { request, closeForBack, dialog };
}

function QuitDialog(props: { request: QuitRequest | null; onKeep(): void; onQuit(): void }) {
  const { request, onKeep, onQuit } = props;
  const lines: string[] = [];
  if (request && request.runningJobs > 0)
    lines.push(fill(texts.quit.running, { count: request.runningJobs }));
  if (request && request.unfinishedFiles > 0)
    lines.push(fill(texts.quit.unfinished, { count: request.unfinishedFiles }));
  const body = request && request.unfinishedFiles > 0 ? texts.quit.unfinishedBody : texts.quit.body;
  return (
    // Focus starts on the answer that loses nothing, and Escape gives it, as the back key does.
    <Dialog
      open={request !== null}
      dismissable
      onDismiss={onKeep}
      title={texts.quit.title}
      subtitle={lines.join(" ")}
      footer={
        <>
          <Button variant="primary" autoFocus onClick={onKeep}>
            {texts.quit.keepRunning}
          </Button>
          <Button variant="danger" onClick={onQuit}>
            {texts.quit.quitNow}
          </Button>
        </>
      }
    >
      <p>
        <Phrases text={body} />
      </p>
    </Dialog>
  );
}
