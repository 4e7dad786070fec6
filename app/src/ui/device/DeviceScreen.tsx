// The first tab: the search, the cameras found and, once connected, the camera's details and
// storage cards.
import { Fragment, useState, useSyncExternalStore, type FormEvent, type ReactNode } from "react";
import type { CameraRecord, DeviceStatusRecord, StorageRecord } from "../../adapters/commands";
import type { CameraManager } from "../../domain/camera/camera_manager";
import { DISCOVERY_TIME_LIMIT_MS } from "../../domain/timing";
import { cameraName, cameraPhase, candidatesOf } from "../../domain/camera/camera_state";
import { storageLineParts, storageName, usagePercent } from "../../domain/camera/storage_line";
import { failureText, isConnectionFailure } from "../../domain/failure";
import { fill, texts } from "../../domain/texts";
import { Button, Phrases, focusTargets, focusWhenDrawn, useNotices, type Notices } from "../common";
import cameraPicture from "./camera.png";
import { BatteryIcon, DriveIcon, PlugIcon, SearchIcon } from "./icons";
import { CameraName } from "./camera_name";
import { ScrollLine } from "./ScrollLine";
import "./device.css";

/** Disconnects and says from which camera; a failed disconnect is not reported. */
export async function disconnectAction(camera: CameraManager, notices: Pick<Notices, "notify">) {
  const current = camera.camera;
  const name = current ? cameraName(current) || null : null;
  await camera.disconnect();
  if (name) notices.notify(fill(texts.connect.disconnectedToast, { name }));
}

export interface DeviceScreenProps {
  camera: CameraManager;
  /** Whether the tab is on screen: each showing starts the address field afresh. */
  shown: boolean;
  /** After a successful connect (the root switches to the browse tab). */
  onConnected(): void;
  /** The camera card's "取消重连" (the root's cancel-reconnect flow). */
  onCancelReconnect(): void;
}

export function DeviceScreen({ camera, shown, onConnected, onCancelReconnect }: DeviceScreenProps) {
  const state = useSyncExternalStore(camera.model.subscribe, camera.model.getState);
  const notices = useNotices();
  const phase = cameraPhase(state);
  const [address, setAddress] = useState("");
  // Each showing of the tab starts from the address that connected last.
  const [wasShown, setWasShown] = useState(false);
  if (shown !== wasShown) {
    setWasShown(shown);
    if (shown) setAddress(camera.lastCameraAddress ?? "");
  }

  const searchAgain = () => {
    setFailed(null);
    const trimmed = address.trim();
    camera.discover(false, DISCOVERY_TIME_LIMIT_MS, trimmed || undefined).catch(() => {});
  };

  // Why the last connect failed, kept beside the camera until the next try.
  const [failed, setFailed] = useState<{ udn: string; reason: string } | null>(null);

  const connect = async (udn: string) => {
    setFailed(null);
    try {
      const status = await camera.connectTo(udn);
      onConnected();
      focusWhenDrawn(focusTargets.firstTile);
      notices.notify(fill(texts.connect.connectedToast, { name: cameraName(status.camera) }));
    } catch (failure) {
      const reason = connectFailureText(failure);
      setFailed({ udn, reason });
      notices.notifyError(fill(texts.error.withMessage, { message: reason }));
    }
  };

  if (state.session) {
    return (
      <div className="device-screen device-connected">
        <CameraCard
          camera={state.session.camera}
          reconnecting={phase === "reconnecting"}
          onDisconnect={() => void disconnectAction(camera, notices)}
          onCancelReconnect={onCancelReconnect}
        />
        <div className="device-column">
          <InfoCard camera={state.session.camera} status={state.session.status} />
          <StorageList
            status={state.session.status}
            onSelect={(name) => camera.selectStorage(name).catch(notices.reportFailure)}
          />
        </div>
      </div>
    );
  }

  const candidates = candidatesOf(state);
  if ((phase === "candidates" || phase === "connecting") && candidates.length > 0) {
    return (
      <div className="device-screen">
        <ul className="candidate-list">
          {candidates.map((candidate) => (
            <CandidateRow
              key={candidate.udn}
              camera={candidate}
              lastUsed={candidate.udn === state.lastConnectedUdn}
              connecting={state.connecting?.udn === candidate.udn}
              failure={failed?.udn === candidate.udn ? failed.reason : null}
              onConnect={() => void connect(candidate.udn)}
            />
          ))}
        </ul>
        <button type="button" className="search-again-floating" onClick={searchAgain}>
          <SearchIcon />
          <span>{texts.connect.search}</span>
        </button>
      </div>
    );
  }

  if (phase === "unavailable") {
    const submit = (event: FormEvent) => {
      event.preventDefault();
      searchAgain();
    };
    return (
      <div className="device-screen">
        <div className="card empty-card">
          <img className="camera-picture veiled" src={cameraPicture} alt="" />
          <div className="empty-line">
            <span>{texts.connect.empty}</span>
            <Button size="small" onClick={searchAgain}>
              {texts.connect.retry}
            </Button>
          </div>
          {failed && <ConnectFailure reason={failed.reason} />}
        </div>
        {!camera.canAutoDiscover && (
          <form className="card address-form" onSubmit={submit}>
            <label>
              <span>{texts.connect.addressLabel}</span>
              <input
                type="text"
                inputMode="decimal"
                autoComplete="off"
                autoCorrect="off"
                autoCapitalize="off"
                spellCheck={false}
                placeholder={texts.connect.addressPlaceholder}
                value={address}
                onChange={(event) => setAddress(event.target.value)}
              />
            </label>
            <Button type="submit" variant="primary">
              {texts.connect.addressFind}
            </Button>
          </form>
        )}
        <Hints />
      </div>
    );
  }

  return (
    <div className="device-screen">
      <div className="card searching-card">
        <div className="sweep" aria-hidden="true" />
        <p className="visually-hidden" role="status">
          {texts.connect.searching}
        </p>
        <Hints />
      </div>
    </div>
  );
}

function Hints() {
  return (
    <p className="device-hints">
      <span>{texts.connect.hint1}</span>
      <span>{texts.connect.hint2}</span>
    </p>
  );
}

/**
 * Why a connect failed. A camera that does not answer was never connected, so its failure is not
 * told as a connection that broke.
 */
export function connectFailureText(failure: unknown): string {
  return isConnectionFailure(failure) ? texts.connect.noAnswer : failureText(failure);
}

function ConnectFailure({ reason }: { reason: string }) {
  return (
    <p className="connect-failure">
      <Phrases text={fill(texts.connect.failedLine, { reason })} />
    </p>
  );
}

function CandidateRow(props: {
  camera: CameraRecord;
  lastUsed: boolean;
  connecting: boolean;
  failure: string | null;
  onConnect(): void;
}) {
  const { camera, lastUsed, connecting, failure, onConnect } = props;
  return (
    <li className="card candidate-row">
      <img className="camera-picture camera-picture-small" src={cameraPicture} alt="" />
      <div className="candidate-text">
        <div className="candidate-name">
          <CameraName name={cameraName(camera)} />
          {lastUsed && <span className="tag">{texts.connect.lastUsed}</span>}
        </div>
        <ScrollLine
          className="muted"
          text={[camera.modelName, camera.serialNumber].filter(Boolean).join(" · ")}
        />
      </div>
      <Button variant="primary" size="small" disabled={connecting} onClick={onConnect}>
        {connecting ? <span className="spinner" aria-hidden="true" /> : <PlugIcon />}
        {texts.connect.use}
      </Button>
      {failure && <ConnectFailure reason={failure} />}
    </li>
  );
}

function CameraCard(props: {
  camera: CameraRecord;
  reconnecting: boolean;
  onDisconnect(): void;
  onCancelReconnect(): void;
}) {
  const { camera, reconnecting, onDisconnect, onCancelReconnect } = props;
  return (
    <div className="card camera-card">
      <div className="camera-card-head">
        <h2 className="camera-name">
          <CameraName name={cameraName(camera)} />
        </h2>
        {reconnecting ? (
          <Button variant="danger" size="small" onClick={onCancelReconnect}>
            {texts.connect.cancelReconnect}
          </Button>
        ) : (
          <Button variant="danger" size="small" onClick={onDisconnect}>
            {texts.connect.disconnect}
          </Button>
        )}
      </div>
      <div className="camera-picture-frame">
        <img
          className={reconnecting ? "camera-picture veiled" : "camera-picture"}
          src={cameraPicture}
          alt=""
        />
        {reconnecting && (
          <div className="camera-overlay">
            <span className="spinner" aria-hidden="true" />
            <span>{texts.app.connection.reconnecting}</span>
          </div>
        )}
      </div>
    </div>
  );
}

const orUnavailable = (value: string | null | undefined) =>
  value ? value : texts.browse.unavailable;

function InfoCard({ camera, status }: { camera: CameraRecord; status: DeviceStatusRecord | null }) {
  if (!status) return <div className="card info-card">{texts.browse.unavailable}</div>;
  const rows: [string, string, ReactNode?][] = [
    [texts.device.cameraLine, orUnavailable(camera.modelName)],
    [texts.device.firmwareLine, orUnavailable(status.firmwareVersion)],
    [texts.device.serialLine, orUnavailable(status.serialNumber)],
    [
      texts.device.batteryLine,
      orUnavailable(status.battery?.name),
      <BatteryIcon key="icon" level={status.battery?.level} />,
    ],
  ];
  return (
    <dl className="card info-card">
      {rows.map(([label, value, extra]) => (
        <div className="info-row" key={label}>
          <dt>{label}</dt>
          <dd>
            <ScrollLine text={value} />
            {extra}
          </dd>
        </div>
      ))}
    </dl>
  );
}

function StorageList(props: { status: DeviceStatusRecord | null; onSelect(name: string): void }) {
  const storages = props.status?.storages ?? [];
  if (storages.length === 0) return <p className="card storage-empty">{texts.device.noStorages}</p>;
  return (
    <ul className="card storage-list" aria-label={texts.device.storages}>
      {storages.map((storage, index) => (
        <StorageRow
          key={storage.name}
          storage={storage}
          number={index + 1}
          onSelect={() => props.onSelect(storage.name)}
        />
      ))}
    </ul>
  );
}

function StorageRow(props: { storage: StorageRecord; number: number; onSelect(): void }) {
  const { storage, number, onSelect } = props;
  const used = usagePercent(storage);
  return (
    <li className="storage-row">
      <span className="storage-drive">
        <DriveIcon />
        {storageName(number)}
      </span>
      <div className="storage-text">
        <span className="storage-line">
          {/* The line may wrap between its parts, never inside one; the separator stays at the
              end of the part it follows, so that it never starts a line. */}
          {storageLineParts(storage).map((part, index, parts) => (
            <Fragment key={index}>
              {index > 0 && " "}
              <span className="storage-part">
                {part}
                {index < parts.length - 1 && " ·"}
              </span>
            </Fragment>
          ))}
        </span>
        <span
          className="usage-bar"
          role="progressbar"
          aria-label={storageName(number)}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={used}
        >
          <span className="usage-fill" style={{ width: `${used}%` }} />
        </span>
      </div>
      {!storage.isViewed && (
        <Button size="small" onClick={onSelect}>
          {texts.device.switchTo}
        </Button>
      )}
    </li>
  );
}
