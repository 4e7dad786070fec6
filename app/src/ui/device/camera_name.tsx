// A camera's name, which wraps rather than being cut: a camera reached by its address is named by
// that address, and a narrow row would leave only its scheme ("http:/…"). An address breaks only
// after its scheme and before each further "/", so that its host stays whole; a name of words
// breaks between them.
import { Fragment } from "react";

/** The name cut where a line may end: after "scheme://" and before each later "/". */
export function nameParts(name: string): string[] {
  return name.match(/^[a-z][a-z0-9+.-]*:\/\/|\/?[^/]+|\/$/gi) ?? [];
}

export function CameraName({ name }: { name: string }) {
  return (
    <span className="camera-name-text">
      {nameParts(name).map((part, index) => (
        <Fragment key={index}>
          {index > 0 && <wbr />}
          <span className="path-part">{part}</span>
        </Fragment>
      ))}
    </span>
  );
}
