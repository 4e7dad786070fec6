// An export manager over fake export calls, with a way to play its channel's messages.
import { act } from "@testing-library/react";
import { vi } from "vitest";
import type { ExportEvent, FileRecord } from "../../adapters/commands";
import { ExportManager } from "../../domain/export/export_manager";
import { snapshot } from "../../domain/export/fixtures";

const target = { kind: "path", path: "/home/u/Pictures" } as const;

export function exportSetup() {
  let onEvent: (event: ExportEvent) => void = () => {};
  const keep = (_first: unknown, handler: (event: ExportEvent) => void) => {
    onEvent = handler;
    return Promise.resolve("j1");
  };
  const calls = {
    start: vi.fn(keep),
    retry: vi.fn(keep),
    resume: vi.fn(keep),
    cancel: vi.fn(() => Promise.resolve()),
    discard: vi.fn(() => Promise.resolve()),
    resolveConflict: vi.fn(() => Promise.resolve()),
  };
  const notices = { notify: vi.fn(), reportFailure: vi.fn() };
  const manager = new ExportManager(calls, notices);
  const send = (event: ExportEvent) => act(() => onEvent(event));
  const finishWith = async (results: FileRecord[]) => {
    await act(() =>
      manager.start(
        results.map((r) => r.path),
        target,
      ),
    );
    send({ event: "started", data: { jobId: "j1", total: results.length } });
    send({
      event: "finished",
      data: {
        jobId: "j1",
        state: "Completed",
        summary: { succeeded: 0, failed: 0, skipped: 0, cancelled: 0 },
        job: snapshot("j1", results),
      },
    });
  };
  return { manager, calls, notices, send, finishWith };
}
