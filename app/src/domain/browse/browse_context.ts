// What the parts of the content manager share: the one browse state and the door to its reducer,
// the derived photos and days, and the ports to the camera, the previews and the caches. Only the content
// manager implements it; each part keeps its own bookkeeping beside the state.
import type { ContentsPort } from "../content/contents_port";
import type { PreviewCachesPort, PreviewsPort } from "../content/previews_port";
import type { PhotoGroup } from "../content/records";
import type { DaySplit } from "./model";
import type { BrowseAction, BrowseState } from "./state";

export interface BrowseContext {
  readonly contents: ContentsPort;
  readonly previews: PreviewsPort;
  readonly caches: PreviewCachesPort;
  state(): BrowseState;
  dispatch(action: BrowseAction): void;
  /** Something the screen reads besides the state changed. */
  changed(): void;
  photos(): readonly PhotoGroup[];
  split(): DaySplit;
  /** The camera of the current session, or of the last one. */
  camera(): string | null;
  now(): number;
}
