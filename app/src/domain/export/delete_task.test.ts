import { expect, test } from "vitest";
import type { DeleteEvent, DeleteSummary } from "../../adapters/commands";
import {
  applyDeleteEvent,
  beginDelete,
  deleteNotice,
  deletedPaths,
  isDeleteInProgress,
  rejectDelete,
  settleDelete,
} from "./delete_task";

const paths = [
  "/DCIM/100CANON/A.JPG",
  "/DCIM/100CANON/B.JPG",
  "/DCIM/100CANON/C.CR3",
  "/DCIM/100CANON/D.JPG",
  "/DCIM/100CANON/E.JPG",
];
const summary = (deleted: number, alreadyGone: number): DeleteSummary => ({
  total: 5,
  deleted,
  alreadyGone,
  protected: 0,
  storageUnavailable: 0,
  busy: 0,
  interrupted: 0,
  cancelled: 0,
  failed: 0,
});

function runDelete(outcomes: string[], final: DeleteSummary) {
  const events: DeleteEvent[] = [
    { event: "started", data: { total: 5 } },
    ...outcomes.map((outcome, index): DeleteEvent => ({
      event: "fileDone",
      data: { done: index + 1, total: 5, path: paths[index]!, outcome: outcome as "Deleted" },
    })),
    { event: "finished", data: { summary: final } },
  ];
  return events.reduce(applyDeleteEvent, beginDelete(paths));
}

test("a delete with two files already gone names them after the count", () => {
  const task = runDelete(
    ["Deleted", "AlreadyGone", "Deleted", "AlreadyGone", "Deleted"],
    summary(3, 2),
  );
  expect(deleteNotice(task)).toBe(
    "删除结束：3 / 5 个已删除 — B.JPG 相机上已经没有这个文件; D.JPG 相机上已经没有这个文件",
  );
  expect(deletedPaths(task)).toEqual([paths[0], paths[2], paths[4]]);
  expect(isDeleteInProgress(task)).toBe(true);
  expect(isDeleteInProgress(settleDelete(task))).toBe(false);
});

test("a delete of every file says how many; one that could not run says why", () => {
  expect(
    deleteNotice(runDelete(["Deleted", "Deleted", "Deleted", "Deleted", "Deleted"], summary(5, 0))),
  ).toBe("已删除 5 个文件");
  expect(deleteNotice(rejectDelete(beginDelete(paths), "ExportRunning"))).toBe(
    "删除没能开始：有导出正在跑，等它跑完再试",
  );
  // A call that ended without a finished message has no summary to tell.
  expect(deleteNotice({ ...beginDelete(paths), phase: "done" })).toBe("删除没能开始：操作失败");
});

test("file messages of paths not asked for, or after the end, are ignored", () => {
  const begun = beginDelete(paths.slice(0, 2));
  const stray = applyDeleteEvent(begun, {
    event: "fileDone",
    data: { done: 1, total: 2, path: "/other.JPG", outcome: "Deleted" },
  });
  expect(stray).toBe(begun);
  const ended = applyDeleteEvent(begun, { event: "finished", data: { summary: summary(0, 0) } });
  expect(
    applyDeleteEvent(ended, {
      event: "fileDone",
      data: { done: 1, total: 2, path: paths[0]!, outcome: "Deleted" },
    }),
  ).toBe(ended);
});
