import type { CodecStatus } from "../../adapters/commands";
import { texts } from "../../domain/texts";
import { codecRows, type CodecComponent } from "./codec";

const t = texts.settings;

function StoreLink({
  component,
  onOpen,
  children,
}: {
  component: CodecComponent;
  onOpen: (component: CodecComponent) => void;
  children: string;
}) {
  return (
    <a
      href="#"
      className="codec-link"
      onClick={(event) => {
        event.preventDefault();
        onOpen(component);
      }}
    >
      {children}
    </a>
  );
}

/** The two codec packages, each installed or with its Store link(s). */
export function CodecRows({
  status,
  onOpen,
}: {
  status: CodecStatus;
  onOpen: (component: CodecComponent) => void;
}) {
  const [heif, hevc] = codecRows(status);
  return (
    <ul className="codec-rows">
      <li>
        {heif!.installed ? (
          <span>{t.codecHeifDone}</span>
        ) : (
          <StoreLink component="heif" onOpen={onOpen}>
            {t.codecHeifTodo}
          </StoreLink>
        )}
      </li>
      <li>
        {hevc!.installed ? (
          <span>{t.codecHevcDone}</span>
        ) : (
          <>
            <StoreLink component="hevc-oem" onOpen={onOpen}>
              {t.codecHevcOemTodo}
            </StoreLink>{" "}
            <span className="muted">{t.codecOr}</span>{" "}
            <StoreLink component="hevc" onOpen={onOpen}>
              {t.codecHevcGeneralTodo}
            </StoreLink>
          </>
        )}
      </li>
    </ul>
  );
}
