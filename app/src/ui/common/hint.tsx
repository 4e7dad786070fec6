// A disabled control's reason, as its tooltip and as its description for assistive technology: a
// title alone is not read out everywhere, and a disabled button cannot take the focus to show it.
import { useId } from "react";

export function useHint(hint: string | undefined) {
  const id = useId();
  if (!hint) return { props: {}, element: null };
  return {
    props: { title: hint, "aria-describedby": id },
    element: (
      <span id={id} hidden>
        {hint}
      </span>
    ),
  };
}
