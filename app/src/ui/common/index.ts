export { Button, type ButtonProps, type ButtonVariant } from "./Button";
export { Dialog, type DialogProps } from "./Dialog";
export { Phrases } from "./phrases";
export { PathText } from "./path_text";
export {
  NoticesProvider,
  ToastArea,
  pushToast,
  useNotices,
  useToasts,
  type Notices,
  type Toast,
} from "./toasts";
export { useEscapeKey } from "./escape_key";
export { focusTargets, focusWhenDrawn } from "./focus_when_drawn";
export { useLatest } from "./latest";
export { moveInMenu } from "./menu_keys";
export { handleBack, installBackKey, registerBackHandler, useBackHandler } from "./back_key";
export * from "./icons";
