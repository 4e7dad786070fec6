import type { CodecStatus, DonateOptions } from "../../adapters/commands";
import type { Theme } from "../../domain/storage";
import { formatBytes } from "../../domain/sizes";
import { fill, texts } from "../../domain/texts";
import { Button } from "../common/Button";
import { MonitorIcon, MoonIcon, SunIcon } from "../common/icons";
import { codecBlock, type CodecComponent } from "./codec";
import { CodecRows } from "./CodecRows";
import { TipCard, type TipAction } from "./TipCard";

const t = texts.settings;

export const CCAPI_VERSION = "v1.4.0";

export interface CacheUsage {
  entries: number;
  bytes: number;
}

/** The last attempt of a maintenance action: its reply, or the failure text. */
export type ActionOutcome = { ok: true; reply: unknown } | { ok: false; text: string } | null;

export interface SettingsPageProps {
  theme: Theme;
  onTheme: (theme: Theme) => void;
  /** Empty until the shell answers, and when its query failed. */
  appVersion: string;
  ccapiVersion?: string;
  onSaveReport: () => void;
  onSaveLog: () => void;
  onReleaseCaches: () => void;
  onRecheckCodec: () => void;
  onOpenCodecPage: (component: CodecComponent) => void;
  reportOutcome: ActionOutcome;
  logOutcome: ActionOutcome;
  /** Null until first read. */
  cacheUsage: CacheUsage | null;
  codecStatus: CodecStatus | null;
  probing: boolean;
  donateOptions: DonateOptions | null;
  darkInForce: boolean;
  onTip: (action: TipAction) => void;
}

const themeButtons = [
  { theme: "system", Icon: MonitorIcon },
  { theme: "light", Icon: SunIcon },
  { theme: "dark", Icon: MoonIcon },
] as const;

export function SettingsPage(props: SettingsPageProps) {
  const { codecStatus, probing } = props;
  const block = codecBlock(codecStatus, probing);
  const failures = [props.reportOutcome, props.logOutcome].filter(
    (outcome): outcome is { ok: false; text: string } => outcome?.ok === false,
  );
  return (
    <div className="settings two-columns">
      <section className="card settings-card">
        <div className="about">
          <img src="/icon.svg" width={56} height={56} alt="" draggable={false} />
          <div>
            <h2 className="about-name">{texts.app.title}</h2>
            <p className="muted">{texts.app.tagline}</p>
            <p className="muted small">
              {fill(t.appVersionLine, {
                appVersion: props.appVersion || texts.browse.unavailable,
                ccapiVersion: props.ccapiVersion ?? CCAPI_VERSION,
              })}
            </p>
          </div>
        </div>

        <h3 className="block-title">{t.prefsTitle}</h3>
        <div className="theme-selector" role="group" aria-label={t.themeLabel}>
          <span className="muted small">{t.themeLabel}</span>
          {themeButtons.map(({ theme, Icon }) => (
            <Button
              key={theme}
              size="small"
              variant={props.theme === theme ? "primary" : "secondary"}
              aria-pressed={props.theme === theme}
              aria-label={t.theme[theme]}
              title={t.theme[theme]}
              onClick={() => props.onTheme(theme)}
            >
              <Icon size={18} />
            </Button>
          ))}
        </div>
        <div className="maintenance">
          <Button size="small" onClick={props.onSaveReport}>
            {t.saveReport}
          </Button>
          <Button size="small" onClick={props.onSaveLog}>
            {t.saveLog}
          </Button>
          <div className="maintenance-row">
            <Button size="small" onClick={props.onReleaseCaches}>
              {t.releaseCaches}
            </Button>
            <span className="muted small">
              {props.cacheUsage
                ? fill(t.cachesUsage, { size: formatBytes(props.cacheUsage.bytes) })
                : t.cachesUsagePending}
            </span>
          </div>
          {failures.map((failure, index) => (
            <p key={index} className="failure-line small">
              {fill(texts.error.withMessage, { message: failure.text })}
            </p>
          ))}
        </div>

        {codecStatus?.platform === "windows" && (
          <>
            <h3 className="block-title">{t.codecTitle}</h3>
            {block === "checking" && <p className="muted">{t.codecChecking}</p>}
            {block === "bothInstalled" && (
              <>
                <p>{t.codecBothInstalled}</p>
                <p className="muted small">{t.codecBothHint}</p>
              </>
            )}
            {block === "rows" && (
              <>
                <p className="muted small">{texts.codecNotice.intro}</p>
                <CodecRows status={codecStatus} onOpen={props.onOpenCodecPage} />
              </>
            )}
            <Button size="small" onClick={props.onRecheckCodec}>
              {t.codecRecheck}
            </Button>
          </>
        )}
      </section>
      <section className="card tip-column">
        <TipCard options={props.donateOptions} dark={props.darkInForce} onAction={props.onTip} />
      </section>
    </div>
  );
}
