// The device screen's small line icons, drawn in the current text colour.
import type { ReactNode } from "react";
import type { BatteryLevel } from "../../adapters/commands";
import { texts } from "../../domain/texts";

function Icon({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <svg
      className={["icon", className ?? ""].filter(Boolean).join(" ")}
      viewBox="0 0 24 24"
      width="18"
      height="18"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export const PlugIcon = () => (
  <Icon>
    <path d="M9 2v6M15 2v6M6 8h12v4a6 6 0 0 1-12 0zM12 18v4" />
  </Icon>
);

export const SearchIcon = () => (
  <Icon>
    <circle cx="11" cy="11" r="7" />
    <path d="m21 21-4.3-4.3" />
  </Icon>
);

export const DriveIcon = () => (
  <Icon>
    <rect x="3" y="6" width="18" height="12" rx="2" />
    <path d="M7 14h.01M11 14h.01" />
  </Icon>
);

type BatteryShape = "low" | "half" | "full" | "warning" | "charging";

const shapeOf: Partial<Record<BatteryLevel, BatteryShape>> = {
  low: "low",
  quarter: "low",
  half: "half",
  high: "full",
  full: "full",
  unknown: "warning",
  charge: "charging",
  chargestop: "charging",
  chargecomp: "charging",
};

const fill: Record<BatteryShape, ReactNode> = {
  low: <path d="M6 10v4" />,
  half: <path d="M6 10v4M9 10v4" />,
  full: <path d="M6 10v4M9 10v4M12 10v4M15 10v4" />,
  warning: <path d="M10.5 9v3M10.5 15h.01" />,
  charging: <path d="m11 8-3 4h4l-3 4" />,
};

/** Nothing for the level "none" or no level at all. */
export function BatteryIcon({ level }: { level: BatteryLevel | null | undefined }) {
  const shape = level ? shapeOf[level] : undefined;
  if (!level || !shape) return null;
  const label = texts.device.batteryLevels[level];
  return (
    <span
      className={level === "low" ? "battery-icon battery-icon-low" : "battery-icon"}
      title={label}
      data-shape={shape}
    >
      <Icon>
        <rect x="3" y="7" width="16" height="10" rx="2" />
        <path d="M22 11v2" />
        {fill[shape]}
      </Icon>
      <span className="visually-hidden">{label}</span>
    </span>
  );
}
