// The root's share of the settings page and the codec notice: what they show lives here, so it
// survives closing and reopening the page.
import { useCallback, useEffect, useState } from "react";
import type {
  AppService,
  CacheCounters,
  CodecStatus,
  DonateOptions,
} from "../../adapters/commands";
import { failureText } from "../../domain/failure";
import { formatBytes } from "../../domain/sizes";
import {
  readCodecNoticeDismissed,
  writeCodecNoticeDismissed,
  type Theme,
} from "../../domain/storage";
import { fill, texts } from "../../domain/texts";
import { effectiveTheme } from "../../tokens/theme";
import type { StoragePersistence } from "../../adapters/storage_persistence";
import type { Notices } from "../common/toasts";
import { useLatest } from "../common/latest";
import { codecNoticeOpen, type CodecComponent } from "./codec";
import type { ActionOutcome, CacheUsage } from "./SettingsPage";
import type { TipAction } from "./TipCard";

/** What the settings page needs of the preview caches. */
export interface CacheControl {
  cacheUsage(): Promise<CacheUsage>;
  /** Answers the bytes freed; never fails. */
  clearCaches(): Promise<number>;
  /** The counters the diagnostic report carries. */
  cacheCounters(): CacheCounters;
}

export type SettingsApp = Pick<
  AppService,
  | "previewCodecStatus"
  | "openCodecPage"
  | "saveDiagnosticReport"
  | "saveLogFile"
  | "donateCapabilities"
  | "shareDonateCode"
  | "saveDonateCode"
>;

export function useCodecStatus(app: SettingsApp, notices: Notices) {
  const [status, setStatus] = useState<CodecStatus | null>(null);
  const [running, setRunning] = useState(0);
  const probe = useCallback(
    async (asked: boolean) => {
      setRunning((count) => count + 1);
      try {
        setStatus(await app.previewCodecStatus());
        if (asked) notices.notify(texts.settings.codecRechecked);
      } catch (failure) {
        notices.reportPlainFailure(failure);
      } finally {
        setRunning((count) => count - 1);
      }
    },
    [app, notices],
  );
  const openStore = useCallback(
    (component: CodecComponent) => {
      // The page never asks for the store protocol's channel.
      app.openCodecPage(component, "web").catch(notices.reportPlainFailure);
    },
    [app, notices],
  );

  const [dismissedForGood, setDismissedForGood] = useState(readCodecNoticeDismissed);
  const [closedThisRun, setClosedThisRun] = useState(false);
  const noticeOpen = codecNoticeOpen(status, dismissedForGood, closedThisRun);
  const neverAgain = useCallback(() => {
    writeCodecNoticeDismissed(true);
    setDismissedForGood(true);
  }, []);
  const closeNotice = useCallback(() => setClosedThisRun(true), []);

  return { status, probing: running > 0, probe, openStore, noticeOpen, neverAgain, closeNotice };
}

export function useSettings({
  app,
  cache,
  persistence,
  notices,
  open,
  theme,
}: {
  app: SettingsApp;
  cache: CacheControl;
  /** Its answer goes into the diagnostic report. */
  persistence: Pick<StoragePersistence, "answer">;
  notices: Notices;
  /** Whether the settings page is shown now. */
  open: boolean;
  theme: Theme;
}) {
  const [reportOutcome, setReportOutcome] = useState<ActionOutcome>(null);
  const [logOutcome, setLogOutcome] = useState<ActionOutcome>(null);
  const [cacheUsage, setCacheUsage] = useState<CacheUsage | null>(null);
  const [donateOptions, setDonateOptions] = useState<DonateOptions | null>(null);
  const latestRef = useLatest({ cache, persistence, theme });

  // Each opening reads the usage and the tip options afresh; answers that come after the page
  // has closed again are dropped.
  useEffect(() => {
    if (!open) return;
    let current = true;
    latestRef.current.cache.cacheUsage().then(
      (usage) => current && setCacheUsage(usage),
      () => {},
    );
    app.donateCapabilities().then(
      (options) => current && setDonateOptions(options),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [open, app, latestRef]);

  // A maintenance action keeps its last outcome: the reply, or the failure text until it next
  // succeeds.
  const maintain = useCallback(
    async (call: () => Promise<unknown>, keep: (outcome: ActionOutcome) => void, saved: string) => {
      try {
        keep({ ok: true, reply: await call() });
        notices.notify(saved);
      } catch (failure) {
        keep({ ok: false, text: failureText(failure) });
        notices.reportFailure(failure);
      }
    },
    [notices],
  );
  const saveReport = useCallback(
    () =>
      maintain(
        () => {
          const { cache, persistence } = latestRef.current;
          return app.saveDiagnosticReport(cache.cacheCounters(), persistence.answer());
        },
        setReportOutcome,
        texts.device.reportSaved,
      ),
    [app, latestRef, maintain],
  );
  const saveLog = useCallback(
    () => maintain(() => app.saveLogFile(), setLogOutcome, texts.device.logSaved),
    [app, maintain],
  );

  const releaseCaches = useCallback(async () => {
    const bytes = await latestRef.current.cache.clearCaches();
    notices.notify(fill(texts.settings.cachesReleased, { size: formatBytes(bytes) }));
    try {
      setCacheUsage(await latestRef.current.cache.cacheUsage());
    } catch {
      // The usage line keeps what it showed.
    }
  }, [latestRef, notices]);

  const tip = useCallback(
    async (action: TipAction) => {
      const shade = effectiveTheme(latestRef.current.theme);
      try {
        if (action === "share") {
          const outcome = await app.shareDonateCode(shade);
          if (!outcome.cancelled) notices.notify(texts.settings.thanksShared);
        } else {
          const outcome = await app.saveDonateCode(shade);
          if (!outcome.cancelled)
            notices.notify(
              donateOptions?.save === "photos"
                ? texts.settings.thanksSavedPhotos
                : texts.settings.thanksSavedDownloads,
            );
        }
      } catch (failure) {
        notices.reportFailure(failure);
      }
    },
    [app, latestRef, notices, donateOptions],
  );

  return {
    reportOutcome,
    logOutcome,
    cacheUsage,
    donateOptions,
    saveReport,
    saveLog,
    releaseCaches,
    tip,
  };
}
