import { useEffect, useState } from "react";
import { appVersion } from "../adapters/shell";

export function App() {
  const [version, setVersion] = useState("");
  useEffect(() => {
    appVersion().then(setVersion, () => setVersion(""));
  }, []);

  return (
    <main data-drag-region>
      <h1>OrviExport</h1>
      {version && <p>{version}</p>}
    </main>
  );
}
