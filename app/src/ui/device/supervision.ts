// Runs the connection supervision for as long as the root is shown.
import { useEffect, useRef, useState } from "react";
import { ConnectionSupervisor, type SupervisionDeps } from "../../domain/camera/supervision";

/**
 * Starts the timers once; `deviceTabShown` drives the silent discovery. The returned supervisor
 * also offers the explicit status refresh for a press on the device tab.
 */
export function useConnectionSupervisor(deps: SupervisionDeps, deviceTabShown: boolean) {
  const latest = useRef(deps);
  latest.current = deps;
  const [supervisor] = useState(
    () =>
      new ConnectionSupervisor({
        camera: deps.camera,
        exports: deps.exports,
        lastActivityAt: () => latest.current.lastActivityAt(),
        applyEventChanges: (changes) => latest.current.applyEventChanges(changes),
        reportError: (failure) => latest.current.reportError(failure),
      }),
  );
  useEffect(() => {
    supervisor.start();
    return () => supervisor.stop();
  }, [supervisor]);
  useEffect(() => supervisor.setDeviceTabShown(deviceTabShown), [supervisor, deviceTabShown]);
  return supervisor;
}
