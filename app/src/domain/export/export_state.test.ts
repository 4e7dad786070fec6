import { describe, expect, test } from "vitest";
import type { ExportEvent } from "../../adapters/commands";
import { record, snapshot } from "./fixtures";
import {
  exportReducer,
  initialExportState,
  viewExport,
  type ExportAction,
  type ExportState,
} from "./export_state";

const target = { kind: "path", path: "/home/u/Pictures" } as const;

const msg = (event: ExportEvent): ExportAction => ({ type: "message", message: event });
const run = (actions: ExportAction[], from: ExportState = initialExportState) =>
  actions.reduce(exportReducer, from);

describe("export phase and figures", () => {
  test("a round with two lost connections and one busy camera stops with one file to retry by hand", () => {
    const results = [
      ...Array.from({ length: 7 }, (_, i) => record(`/DCIM/IMG_${i}.JPG`, "Succeeded")),
      record("/DCIM/A.JPG", "Failed", "ConnectionLost"),
      record("/DCIM/B.JPG", "Failed", "ConnectionLost"),
      record("/DCIM/C.JPG", "Failed", "DeviceBusy"),
    ];
    const state = run([
      { type: "startRequested", target, total: 10 },
      msg({ event: "started", data: { jobId: "j1", total: 10 } }),
      msg({
        event: "finished",
        data: {
          jobId: "j1",
          state: "Completed",
          summary: { succeeded: 7, failed: 3, skipped: 0, cancelled: 0 },
          job: snapshot("j1", results),
        },
      }),
    ]);
    expect(viewExport(state)).toMatchObject({
      phase: "stopped",
      total: 10,
      succeeded: 7,
      unfinished: 3,
      resumable: 2,
      manualRetry: 1,
      // The two lost with the connection wait for the camera: only the busy camera's failure stands.
      summary: { succeeded: 7, failed: 1, skipped: 0, cancelled: 0 },
      pending: 2,
    });
    expect(
      viewExport(state)
        .rows.slice(7)
        .map((row) => row.stage),
    ).toEqual(["awaitingCamera", "awaitingCamera", "done"]);
  });

  test.each([
    ["Failed with no results", "Failed", [], "stopped"],
    ["Completed with no results", "Completed", [], "settled"],
    ["Cancelled with a cancelled file", "Cancelled", [record("/a", "Cancelled")], "settled"],
  ] as const)("a finished round %s is %s", (_name, roundState, results, phase) => {
    const state = run([
      { type: "startRequested", target, total: 1 },
      msg({ event: "started", data: { jobId: "j", total: 1 } }),
      msg({
        event: "finished",
        data: {
          jobId: "j",
          state: roundState,
          summary: { succeeded: 0, failed: 0, skipped: 0, cancelled: 0 },
          job: snapshot("j", [...results]),
        },
      }),
    ]);
    expect(viewExport(state).phase).toBe(phase);
  });

  test("a start that fails before any message leaves no export", () => {
    const state = run([{ type: "startRequested", target, total: 2 }]);
    expect(viewExport(state)).toMatchObject({ phase: "starting", underWay: true, hasJob: true });
    expect(viewExport(exportReducer(state, { type: "actionFailed" }))).toMatchObject({
      phase: "noExport",
      hasJob: false,
    });
  });

  test("a refused start gives back the earlier job with unfinished files; a taken one forgets it", () => {
    const results = [record("/a", "Succeeded"), record("/b", "Failed", "ConnectionLost")];
    const earlier = run([
      { type: "startRequested", target, total: 2 },
      msg({ event: "started", data: { jobId: "j1", total: 2 } }),
      msg({
        event: "finished",
        data: {
          jobId: "j1",
          state: "Completed",
          summary: { succeeded: 1, failed: 1, skipped: 0, cancelled: 0 },
          job: snapshot("j1", results),
        },
      }),
    ]);
    const other = { kind: "path", path: "/home/u/Other" } as const;
    const starting = exportReducer(earlier, { type: "startRequested", target: other, total: 3 });
    // The old results leave the screen at once, while the back end still holds the old job.
    expect(viewExport(starting)).toMatchObject({
      phase: "starting",
      jobId: "j1",
      results: [],
      total: 3,
    });

    const refused = exportReducer(starting, { type: "actionFailed" });
    expect(refused).toBe(earlier);
    expect(viewExport(refused)).toMatchObject({
      phase: "stopped",
      unfinished: 1,
      resumable: 1,
      target,
    });

    const taken = run(
      [msg({ event: "started", data: { jobId: "j2", total: 3 } }), { type: "actionFailed" }],
      starting,
    );
    expect(viewExport(taken)).toMatchObject({
      jobId: "j2",
      unfinished: 0,
      resumable: 0,
      target: other,
    });
  });

  test("a failed cancel leaves the running round running", () => {
    const state = run([
      { type: "startRequested", target, total: 2 },
      msg({ event: "started", data: { jobId: "j", total: 2 } }),
      msg({
        event: "progress",
        data: {
          jobId: "j",
          completed: 0,
          total: 2,
          currentFile: "/DCIM/A.JPG",
          bytesTransferred: 10,
          fileBytes: 20,
        },
      }),
      { type: "cancelRequested" },
      { type: "actionFailed" },
    ]);
    expect(viewExport(state)).toMatchObject({
      phase: "exporting",
      cancelling: true,
      currentFile: null,
    });
  });
});

describe("channel messages", () => {
  const started = run([
    { type: "startRequested", target, total: 2 },
    msg({ event: "started", data: { jobId: "j", total: 2 } }),
  ]);

  test("a second result for one path replaces the first in its place", () => {
    const state = run(
      [
        msg({
          event: "fileDone",
          data: { jobId: "j", result: record("/a", "Failed", "DeviceBusy") },
        }),
        msg({ event: "fileDone", data: { jobId: "j", result: record("/b", "Succeeded") } }),
        msg({ event: "fileDone", data: { jobId: "j", result: record("/a", "Succeeded") } }),
      ],
      started,
    );
    expect(viewExport(state).results.map((r) => [r.path, r.outcome])).toEqual([
      ["/a", "Succeeded"],
      ["/b", "Succeeded"],
    ]);
  });

  test("a file's result brings its progress line to what it transferred; another file's leaves it", () => {
    const progress = (currentFile: string, bytesTransferred: number) =>
      msg({
        event: "progress",
        data: {
          jobId: "j",
          completed: 0,
          total: 2,
          currentFile,
          bytesTransferred,
          fileBytes: 4800,
        },
      });
    const done = (path: string, bytesTransferred: number) =>
      msg({
        event: "fileDone",
        data: { jobId: "j", result: { ...record(path, "Succeeded"), bytesTransferred } },
      });
    const finished = run([progress("/a", 108), done("/a", 4800)], started);
    expect(viewExport(finished)).toMatchObject({
      currentFile: "/a",
      bytesTransferred: 4800,
      fileBytes: 4800,
    });
    const other = run([progress("/b", 100), done("/a", 4800)], started);
    expect(viewExport(other)).toMatchObject({ currentFile: "/b", bytesTransferred: 100 });
  });

  test("messages of another job change nothing; a new job's start drops the old one but keeps the target", () => {
    const other = msg({
      event: "fileDone",
      data: { jobId: "old", result: record("/x", "Succeeded") },
    });
    expect(exportReducer(started, other)).toBe(started);

    const withResult = run(
      [msg({ event: "fileDone", data: { jobId: "j", result: record("/a", "Succeeded") } })],
      started,
    );
    const replaced = exportReducer(
      withResult,
      msg({ event: "started", data: { jobId: "k", total: 5 } }),
    );
    expect(replaced).toEqual({
      ...initialExportState,
      jobId: "k",
      round: { kind: "starting" },
      scopeTotal: 5,
      target,
    });
  });

  test("a conflict question waits as awaitingDecision and the round counts as running", () => {
    const state = exportReducer(
      started,
      msg({
        event: "conflict",
        data: { jobId: "j", cameraFileName: "IMG_1.JPG", targetPath: "/t/IMG_1.JPG" },
      }),
    );
    expect(viewExport(state)).toMatchObject({ phase: "awaitingDecision", underWay: true });
    expect(viewExport(exportReducer(state, { type: "conflictResolved" })).phase).toBe("exporting");
  });

  test("a resumed round shows each file sent again as waiting, sending, then its new result", () => {
    const lost = (path: string) => record(path, "Failed", "ConnectionLost");
    const finished = run(
      [
        msg({
          event: "finished",
          data: {
            jobId: "j",
            state: "Failed",
            summary: { succeeded: 1, failed: 3, skipped: 0, cancelled: 0 },
            job: snapshot("j", [
              record("/a", "Succeeded"),
              lost("/b"),
              lost("/c"),
              record("/d", "Failed", "DiskFull"),
            ]),
          },
        }),
      ],
      started,
    );
    const stages = (state: ExportState) =>
      viewExport(state).rows.map((row) => `${row.record.path} ${row.stage} ${row.record.outcome}`);
    const progress = (currentFile: string) =>
      msg({
        event: "progress",
        data: {
          jobId: "j",
          completed: 0,
          total: 2,
          currentFile,
          bytesTransferred: 1,
          fileBytes: 9,
        },
      });

    const resuming = run([{ type: "resumeRequested" }], finished);
    // The resume sends only the files lost with the connection; the disk's failure stands.
    expect(stages(resuming)).toEqual([
      "/a done Succeeded",
      "/b waiting Failed",
      "/c waiting Failed",
      "/d done Failed",
    ]);
    expect(viewExport(resuming)).toMatchObject({
      succeeded: 1,
      settled: 1,
      pending: 2,
      summary: { succeeded: 1, failed: 1 },
      unfinished: 3,
      resumable: 2,
    });

    const sending = run(
      [msg({ event: "started", data: { jobId: "j", total: 2 } }), progress("/b")],
      resuming,
    );
    expect(stages(sending).slice(1, 3)).toEqual(["/b sending Failed", "/c waiting Failed"]);

    const oneDone = run(
      [
        msg({ event: "fileDone", data: { jobId: "j", result: record("/b", "Succeeded") } }),
        progress("/c"),
      ],
      sending,
    );
    expect(stages(oneDone).slice(1, 3)).toEqual(["/b done Succeeded", "/c sending Failed"]);
    expect(viewExport(oneDone)).toMatchObject({ succeeded: 2, pending: 1, total: 4 });

    // A retry sends every failed file again, whatever its reason.
    expect(stages(run([{ type: "retryRequested" }], finished))).toEqual([
      "/a done Succeeded",
      "/b waiting Failed",
      "/c waiting Failed",
      "/d waiting Failed",
    ]);
    // A resume the back end refuses leaves the files waiting for the camera, as before it.
    const refused = run([{ type: "resumeRequested" }, { type: "actionFailed" }], finished);
    expect(refused.resending).toEqual([]);
    expect(stages(refused)).toEqual(stages(finished));
    expect(stages(finished).slice(1)).toEqual([
      "/b awaitingCamera Failed",
      "/c awaitingCamera Failed",
      "/d done Failed",
    ]);
  });

  test("skipped files count as settled beside exported ones", () => {
    const state = run(
      [
        msg({
          event: "finished",
          data: {
            jobId: "j",
            state: "Completed",
            summary: { succeeded: 1, failed: 0, skipped: 1, cancelled: 0 },
            job: snapshot("j", [
              record("/a", "Succeeded"),
              record("/b", "Skipped", "ConflictSkipped"),
            ]),
          },
        }),
      ],
      started,
    );
    expect(viewExport(state)).toMatchObject({
      phase: "settled",
      succeeded: 1,
      settled: 2,
      total: 2,
    });
  });
});
