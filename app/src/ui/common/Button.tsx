import type { ButtonHTMLAttributes } from "react";
import { useHint } from "./hint";

export type ButtonVariant =
  "primary" | "secondary" | "tertiary" | "ghost" | "danger" | "dangerOutline";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: "normal" | "small";
  /** Why the button is disabled: its tooltip and its description. */
  hint?: string;
}

const variantClass: Record<ButtonVariant, string> = {
  primary: "button-primary",
  secondary: "button-secondary",
  // Tertiary actions share the secondary look.
  tertiary: "button-secondary",
  ghost: "button-ghost",
  danger: "button-danger",
  dangerOutline: "button-danger-outline",
};

export function Button({
  variant = "secondary",
  size = "normal",
  className,
  type,
  hint,
  ...rest
}: ButtonProps) {
  const described = useHint(hint);
  const classes = [
    "button",
    variantClass[variant],
    size === "small" ? "button-small" : "",
    className ?? "",
  ];
  return (
    <>
      <button
        type={type ?? "button"}
        className={classes.filter(Boolean).join(" ")}
        {...described.props}
        {...rest}
      />
      {described.element}
    </>
  );
}
