import type { CodecStatus } from "../../adapters/commands";
import { texts } from "../../domain/texts";
import { Button } from "../common/Button";
import { Dialog } from "../common/Dialog";
import { Phrases } from "../common/phrases";
import type { CodecComponent } from "./codec";
import { CodecRows } from "./CodecRows";

const t = texts.codecNotice;

/** Why HIF photos have no previews, and where the packages are. */
export function CodecNotice({
  open,
  status,
  onOpenStore,
  onNeverAgain,
  onClose,
}: {
  open: boolean;
  status: CodecStatus | null;
  onOpenStore: (component: CodecComponent) => void;
  /** The flag is stored at once, which closes the notice for good. */
  onNeverAgain: () => void;
  /** Closed for this run only. */
  onClose: () => void;
}) {
  return (
    <Dialog
      open={open && status !== null}
      title={t.title}
      dismissable
      onDismiss={onClose}
      role="dialog"
      footer={
        <>
          <label className="check">
            <input
              type="checkbox"
              checked={false}
              onChange={(event) => event.target.checked && onNeverAgain()}
            />
            {t.neverAgain}
          </label>
          <Button size="small" variant="secondary" onClick={onClose}>
            {t.later}
          </Button>
        </>
      }
    >
      <p className="muted small">
        <Phrases text={t.intro} />
      </p>
      {status && <CodecRows status={status} onOpen={onOpenStore} />}
    </Dialog>
  );
}
