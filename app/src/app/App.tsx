// The root of the page: creates the managers, lays out the rail (or the bottom tab bar), the header
// with its status pills and the content area, and navigates between the tabs and the settings
// page. Above its error boundary it keeps what must outlive a fault in drawing: the window's own
// buttons, the quit question and the toasts.
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
import { appService, pick } from "../adapters/commands";
import { appWindow } from "../adapters/shell";
import { installZoomGuard } from "../adapters/zoom_guard";
import { cameraPhase, type CameraPhase } from "../domain/camera/camera_state";
import type { ExportView } from "../domain/export/export_state";
import { readTheme, writeTheme, type Theme } from "../domain/storage";
import { texts } from "../domain/texts";
import { applyTheme, systemPrefersDark } from "../tokens/theme";
import { installBackKey, useBackHandler } from "../ui/common/back_key";
import { Button } from "../ui/common/Button";
import { Dialog } from "../ui/common/Dialog";
import { Phrases } from "../ui/common/phrases";
import {
  ArrowDownToLineIcon,
  CameraIcon,
  CrossIcon,
  GearIcon,
  MinusIcon,
  PictureStackIcon,
  SquareIcon,
  TwoSquaresIcon,
} from "../ui/common/icons";
import { ABOVE_MODALS } from "../ui/common/modal_layers";
import { NoticesProvider, ToastArea, useToasts, type Notices } from "../ui/common/toasts";
import { BrowseScreen } from "../ui/browse/BrowseScreen";
import { DeviceScreen } from "../ui/device/DeviceScreen";
import { ExportScreen } from "../ui/export/ExportScreen";
import { useExportFlows, useQuitFlow } from "../ui/export/flows";
import { CodecNotice } from "../ui/settings/CodecNotice";
import { SettingsPage } from "../ui/settings/SettingsPage";
import { useCodecStatus, useSettings } from "../ui/settings/useSettings";
import { createCore, type Core } from "./core";
import { ErrorBoundary } from "./ErrorBoundary";
import { applyInsets, computeInsets } from "./safe_area";

export type Tab = "device" | "browse" | "tasks";

/** Whether the web view draws oklch colours; one without the test counts as drawing them. */
export function supportsOklch(): boolean {
  const css = globalThis.CSS;
  if (typeof css?.supports !== "function") return true;
  return css.supports("color", "oklch(0% 0 0)");
}

type PillTone = "accent" | "blink" | "danger" | "grey";

export function connectionPill(
  phase: CameraPhase,
  listed: boolean,
): { text: string; tone: PillTone } {
  const t = texts.app.connection;
  if (phase === "connected" && listed) return { text: t.connected, tone: "accent" };
  if (phase === "reconnecting") return { text: t.reconnecting, tone: "blink" };
  if (phase === "connecting" || phase === "connected")
    return { text: texts.connect.connecting, tone: "blink" };
  return { text: t.disconnected, tone: "danger" };
}

export function exportPill(view: Pick<ExportView, "phase" | "cancelled">): {
  text: string;
  tone: PillTone;
} {
  const t = texts.jobs.chip;
  switch (view.phase) {
    case "starting":
    case "exporting":
    case "awaitingDecision":
      return { text: t.exporting, tone: "blink" };
    case "stopped":
      return { text: t.failed, tone: "danger" };
    case "settled":
      return view.cancelled
        ? { text: t.cancelled, tone: "grey" }
        : { text: t.done, tone: "accent" };
    default:
      return { text: t.none, tone: "grey" };
  }
}

/**
 * Whether a blinking dot is dim now: it changes twice a second by a timer. An endless CSS
 * animation would have the compositor draw the window at its full frame rate, a core's worth
 * under software rendering, for as long as the camera reconnects or an export runs.
 */
function useBlink(active: boolean): boolean {
  const [dim, setDim] = useState(false);
  useEffect(() => {
    if (!active || globalThis.matchMedia?.("(prefers-reduced-motion: reduce)").matches) return;
    const timer = setInterval(() => setDim((value) => !value), 500);
    return () => clearInterval(timer);
  }, [active]);
  return active && dim;
}

function Pill({ text, tone }: { text: string; tone: PillTone }) {
  const dim = useBlink(tone === "blink");
  return (
    <span className="pill">
      <span className={`pill-dot pill-${tone}${dim ? " pill-dim" : ""}`} aria-hidden="true" />
      {text}
    </span>
  );
}

/** The window's own buttons, when the window has no system frame. */
function useWindowFrame(notices: Notices) {
  const [decorated, setDecorated] = useState<boolean | null>(null);
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let live = true;
    let stopResize = () => {};
    appWindow.isDecorated().then(
      (answer) => {
        if (!live) return;
        setDecorated(answer);
        if (answer) return;
        const readMaximized = () =>
          appWindow.isMaximized().then(
            (value) => live && setMaximized(value),
            () => {},
          );
        void readMaximized();
        window.addEventListener("resize", readMaximized);
        stopResize = () => window.removeEventListener("resize", readMaximized);
      },
      () => {},
    );
    return () => {
      live = false;
      stopResize();
    };
  }, []);
  const run = useCallback(
    (operation: () => Promise<unknown>) => () => void operation().catch(notices.reportPlainFailure),
    [notices],
  );
  return { showButtons: decorated === false, maximized, run };
}

function WindowButtons({ frame }: { frame: ReturnType<typeof useWindowFrame> }) {
  const buttons = [
    { label: texts.window.minimize, Icon: MinusIcon, operation: appWindow.minimize, close: false },
    frame.maximized
      ? { label: texts.window.restore, Icon: TwoSquaresIcon, operation: appWindow.toggleMaximize }
      : { label: texts.window.maximize, Icon: SquareIcon, operation: appWindow.toggleMaximize },
    { label: texts.window.close, Icon: CrossIcon, operation: appWindow.close, close: true },
  ];
  return (
    <div className="window-buttons" {...{ [ABOVE_MODALS]: "" }}>
      {buttons.map(({ label, Icon, operation, close }) => (
        <button
          key={close ? "close" : label}
          type="button"
          className={close ? "window-close" : undefined}
          aria-label={label}
          title={label}
          onClick={frame.run(operation)}
        >
          <Icon size={16} />
        </button>
      ))}
    </div>
  );
}

/** The insets into the root's CSS variables, now and after every resize. */
function useSafeArea() {
  useEffect(() => {
    let live = true;
    const measure = async () => {
      try {
        const [scale, outerPosition, innerPosition, outerSize, innerSize] = await Promise.all([
          appWindow.scaleFactor(),
          appWindow.outerPosition(),
          appWindow.innerPosition(),
          appWindow.outerSize(),
          appWindow.innerSize(),
        ]);
        if (live)
          applyInsets(computeInsets({ scale, outerPosition, innerPosition, outerSize, innerSize }));
      } catch {
        if (live) applyInsets(null);
      }
    };
    void measure();
    window.addEventListener("resize", measure);
    return () => {
      live = false;
      window.removeEventListener("resize", measure);
    };
  }, []);
}

// At module level so that a render of the root does not subscribe afresh.
function subscribeSystemDark(listener: () => void) {
  const query = globalThis.matchMedia?.("(prefers-color-scheme: dark)");
  query?.addEventListener?.("change", listener);
  return () => query?.removeEventListener?.("change", listener);
}

/** Follows the system's preference while the theme is "system", for the tip image. */
function useSystemDark() {
  return useSyncExternalStore(subscribeSystemDark, systemPrefersDark);
}

const preventDefault = (event: Event) => event.preventDefault();

/**
 * A tab's view or the settings page: each scrolls by itself and, while hidden, remembers where it
 * was, so that coming back finds the same place.
 */
function View({ shown, children }: { shown: boolean; children: React.ReactNode }) {
  const element = useRef<HTMLDivElement>(null);
  const top = useRef(0);
  useLayoutEffect(() => {
    const view = element.current;
    if (shown && view && view.scrollTop !== top.current) view.scrollTop = top.current;
  }, [shown]);
  return (
    <div
      ref={element}
      className="view"
      hidden={!shown}
      // Hiding may reset the offset; only what the user did while it showed counts.
      onScroll={shown ? (event) => (top.current = event.currentTarget.scrollTop) : undefined}
    >
      {children}
    </div>
  );
}

export function App({ core, reload }: { core?: Core; reload?: () => void } = {}) {
  const { toast, dismiss, notices } = useToasts();
  const frame = useWindowFrame(notices);
  const quit = useQuitFlow({
    notices,
    onQuitRequested: appService.onQuitRequested,
    quit: appService.quit,
  });
  return (
    <NoticesProvider value={notices}>
      <ErrorBoundary reload={reload}>
        <Shell
          core={core}
          notices={notices}
          windowButtons={frame.showButtons}
          closeQuitForBack={quit.closeForBack}
        />
      </ErrorBoundary>
      {frame.showButtons && <WindowButtons frame={frame} />}
      {quit.dialog}
      <ToastArea toast={toast} onDismiss={dismiss} />
    </NoticesProvider>
  );
}

function Shell(props: {
  core: Core | undefined;
  notices: Notices;
  windowButtons: boolean;
  closeQuitForBack(): boolean;
}) {
  const { notices, closeQuitForBack } = props;
  const [core] = useState(() => props.core ?? createCore(notices));
  const cameraState = useSyncExternalStore(core.camera.model.subscribe, core.camera.model.getState);
  const exportView = useSyncExternalStore(core.exports.subscribe, core.exports.getView);
  // Only the pill's one flag: the browse view changes with every thumbnail.
  const listRefreshed = useSyncExternalStore(
    core.content.subscribe,
    () => core.content.getSnapshot().listRefreshed,
  );
  const phase = cameraPhase(cameraState);
  const holdsCamera = cameraState.session !== null;

  const [tab, setTab] = useState<Tab>("device");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [theme, setTheme] = useState<Theme>(readTheme);
  const [oldViewAcknowledged, setOldViewAcknowledged] = useState(false);
  const [oldView] = useState(() => !supportsOklch());
  const [version, setVersion] = useState("");
  const systemDark = useSystemDark();
  useSafeArea();

  const codec = useCodecStatus(appService, notices);
  const settings = useSettings({
    app: appService,
    cache: core.caches,
    persistence: core.persistence,
    notices,
    open: settingsOpen,
    theme,
  });

  const showTab = (next: Tab) => {
    setTab(next);
    setSettingsOpen(false);
  };
  const flows = useExportFlows({
    exportManager: core.exports,
    camera: core.camera,
    notices,
    pickFolder: pick,
    showTasks: () => showTab("tasks"),
  });

  // Start of the page: each step once.
  const probeOnce = useRef(codec.probe);
  useEffect(() => {
    const stopCore = core.start();
    void probeOnce.current(false);
    void core.persistence.request();
    const uninstallBack = installBackKey();
    const uninstallZoom = installZoomGuard();
    document.addEventListener("contextmenu", preventDefault);
    document.addEventListener("dragstart", preventDefault);
    let live = true;
    void appService.appVersion().then((text) => live && setVersion(text));
    return () => {
      live = false;
      stopCore();
      uninstallBack();
      uninstallZoom();
      document.removeEventListener("contextmenu", preventDefault);
      document.removeEventListener("dragstart", preventDefault);
    };
  }, [core]);

  useEffect(() => applyTheme(theme), [theme]);
  const chooseTheme = useCallback((next: Theme) => {
    setTheme(next);
    writeTheme(next);
  }, []);

  // The device tab's silent discovery, and the fall-back when a tab loses its reason to be.
  const deviceShown = tab === "device" && !settingsOpen;
  const browseShown = tab === "browse" && !settingsOpen;
  const tasksShown = tab === "tasks" && !settingsOpen;
  useEffect(() => core.supervisor.setDeviceTabShown(deviceShown), [core, deviceShown]);
  if ((tab === "browse" && !holdsCamera) || (tab === "tasks" && !exportView.hasJob))
    setTab("device");

  const pressTab = (next: Tab) => {
    showTab(next);
    if (next === "device" && holdsCamera) core.supervisor.refreshStatus();
  };

  useBackHandler(() => {
    if (closeQuitForBack() || flows.closeForBack()) return true;
    if (codec.noticeOpen) {
      codec.closeNotice();
      return true;
    }
    if (settingsOpen) {
      setSettingsOpen(false);
      return true;
    }
    return false;
  });

  const tabs = useMemo(
    () => [
      {
        id: "device" as const,
        label: texts.connect.heading,
        Icon: CameraIcon,
        disabled: false,
        hint: undefined,
      },
      {
        id: "browse" as const,
        label: texts.browse.heading,
        Icon: PictureStackIcon,
        disabled: !holdsCamera,
        hint: holdsCamera ? undefined : texts.nav.locked,
      },
      {
        id: "tasks" as const,
        label: texts.export.heading,
        Icon: ArrowDownToLineIcon,
        disabled: !exportView.hasJob,
        hint: exportView.hasJob ? undefined : texts.nav.noJob,
      },
    ],
    [holdsCamera, exportView.hasJob],
  );
  const title = settingsOpen ? texts.settings.title : tabs.find((entry) => entry.id === tab)!.label;
  const hintId = useId();

  return (
    <>
      <div className={props.windowButtons ? "shell with-window-buttons" : "shell"}>
        <div className="brand" data-drag-region />
        <header className="header" data-drag-region>
          <h1 className="header-title" data-drag-region>
            {title}
          </h1>
          <div className="pills">
            <Pill {...connectionPill(phase, listRefreshed)} />
            <Pill {...exportPill(exportView)} />
          </div>
        </header>
        <nav className="rail">
          {tabs.map(({ id, label, Icon, disabled, hint }) => (
            <button
              key={id}
              type="button"
              className="rail-item"
              aria-current={!settingsOpen && tab === id ? "page" : undefined}
              disabled={disabled}
              title={hint}
              aria-describedby={hint ? `${hintId}-${id}` : undefined}
              onClick={() => pressTab(id)}
            >
              <Icon size={22} />
              <span>{label}</span>
            </button>
          ))}
          <span className="rail-spacer" />
          <button
            type="button"
            className="rail-item"
            aria-current={settingsOpen ? "page" : undefined}
            onClick={() => setSettingsOpen(true)}
          >
            <GearIcon size={22} />
            <span>{texts.settings.title}</span>
          </button>
          {/* A locked tab's reason, read out as its description: a title alone is not. */}
          {tabs.map(
            ({ id, hint }) =>
              hint && (
                <span key={id} id={`${hintId}-${id}`} hidden>
                  {hint}
                </span>
              ),
          )}
        </nav>
        <main className="content">
          <View shown={deviceShown}>
            <DeviceScreen
              camera={core.camera}
              shown={deviceShown}
              onConnected={() => showTab("browse")}
              onCancelReconnect={flows.cancelReconnect}
            />
          </View>
          <View shown={browseShown}>
            <BrowseScreen
              manager={core.content}
              previews={core.previews}
              memory={core.previewMemory}
              fullPreview={core.fullPreview}
              shown={browseShown}
              onExport={flows.exportSelection}
              lost={phase === "reconnecting"}
              onNeedsCamera={() => notices.notify(texts.browse.cameraReconnecting)}
              exportDisabled={exportView.underWay}
              exportDisabledReason={texts.browse.exportBusy}
            />
          </View>
          <View shown={tasksShown}>
            <ExportScreen exportManager={core.exports} shown={tasksShown} />
          </View>
          {settingsOpen && (
            <View shown>
              <SettingsPage
                theme={theme}
                onTheme={chooseTheme}
                appVersion={version}
                onSaveReport={settings.saveReport}
                onSaveLog={settings.saveLog}
                onReleaseCaches={settings.releaseCaches}
                onRecheckCodec={() => void codec.probe(true)}
                onOpenCodecPage={codec.openStore}
                reportOutcome={settings.reportOutcome}
                logOutcome={settings.logOutcome}
                cacheUsage={settings.cacheUsage}
                codecStatus={codec.status}
                probing={codec.probing}
                donateOptions={settings.donateOptions}
                darkInForce={theme === "dark" || (theme === "system" && systemDark)}
                onTip={settings.tip}
              />
            </View>
          )}
        </main>
      </div>
      {flows.dialogs}
      <CodecNotice
        open={codec.noticeOpen}
        status={codec.status}
        onOpenStore={codec.openStore}
        onNeverAgain={codec.neverAgain}
        onClose={codec.closeNotice}
      />
      <Dialog
        open={oldView && !oldViewAcknowledged}
        title={texts.app.webviewOldTitle}
        dismissable
        onDismiss={() => setOldViewAcknowledged(true)}
        footer={
          <Button variant="primary" onClick={() => setOldViewAcknowledged(true)}>
            {texts.app.webviewOldOk}
          </Button>
        }
      >
        <p>
          <Phrases text={texts.app.webviewOldBody} />
        </p>
      </Dialog>
    </>
  );
}
