// What the page makes of the codec status: the two rows and the state of the settings block.
import type { CodecStatus } from "../../adapters/commands";

export type CodecComponent = "heif" | "hevc" | "hevc-oem";

export interface CodecRow {
  component: "heif" | "hevc";
  installed: boolean;
}

export function codecRows(status: CodecStatus): CodecRow[] {
  const installed = (flag: boolean | null) => flag ?? status.canDecodeHeif;
  return [
    { component: "heif", installed: installed(status.heifInstalled) },
    { component: "hevc", installed: installed(status.hevcInstalled) },
  ];
}

export type CodecBlock = "checking" | "bothInstalled" | "rows";

export function codecBlock(status: CodecStatus | null, probing: boolean): CodecBlock {
  if (!status || probing) return "checking";
  return codecRows(status).every((row) => row.installed) ? "bothInstalled" : "rows";
}

export function codecNoticeOpen(
  status: CodecStatus | null,
  dismissedForGood: boolean,
  closedThisRun: boolean,
): boolean {
  return (
    status !== null &&
    status.platform === "windows" &&
    !status.canDecodeHeif &&
    !dismissedForGood &&
    !closedThisRun
  );
}
