import type { ButtonHTMLAttributes } from "react";

export type ButtonVariant =
  "primary" | "secondary" | "tertiary" | "ghost" | "danger" | "dangerOutline";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: "normal" | "small";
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
  ...rest
}: ButtonProps) {
  const classes = [
    "button",
    variantClass[variant],
    size === "small" ? "button-small" : "",
    className ?? "",
  ];
  return <button type={type ?? "button"} className={classes.filter(Boolean).join(" ")} {...rest} />;
}
