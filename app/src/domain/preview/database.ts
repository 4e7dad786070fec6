// The page's own database of thumbnails and file information, keyed per camera. Where the web view
// offers no indexed database, a map with the same records stands in for the life of the page.
import { groupKeyOf } from "../content/paths";

export interface PreviewRecord {
  key: string;
  udn: string;
  kind: "bytes" | "meta";
  path: string;
  blob?: Blob;
  rotation: number;
  size: number | null;
  lastModified: string | null;
  usedAt: number;
}

export const bytesKey = (udn: string, groupKey: string) => `${udn}|b|${groupKey}`;
export const metaKey = (udn: string, path: string) => `${udn}|m|${path}`;

/** What one read-write transaction does once it has read the records it asked for. */
export interface Change {
  put: PreviewRecord[];
  delete: string[];
}

export interface PreviewDatabase {
  get(key: string): Promise<PreviewRecord | undefined>;
  /** Every record whose key starts with `prefix`. */
  prefix(prefix: string): Promise<PreviewRecord[]>;
  all(): Promise<PreviewRecord[]>;
  /** Reads `keys` and applies what `decide` makes of them, all in one transaction. */
  update(
    keys: readonly string[],
    decide: (current: ReadonlyMap<string, PreviewRecord>) => Change,
  ): Promise<void>;
  delete(keys: readonly string[]): Promise<void>;
  clear(): Promise<void>;
}

export const DATABASE_NAME = "orvi-export.preview-cache";
const DATABASE_VERSION = 2;
const STORE = "previews";

export class MemoryPreviewDatabase implements PreviewDatabase {
  private readonly records = new Map<string, PreviewRecord>();

  async get(key: string) {
    return this.records.get(key);
  }
  async prefix(prefix: string) {
    return [...this.records.values()].filter((record) => record.key.startsWith(prefix));
  }
  async all() {
    return [...this.records.values()];
  }
  async update(
    keys: readonly string[],
    decide: (current: ReadonlyMap<string, PreviewRecord>) => Change,
  ) {
    const current = new Map<string, PreviewRecord>();
    for (const key of keys) {
      const record = this.records.get(key);
      if (record) current.set(key, record);
    }
    const change = decide(current);
    for (const key of change.delete) this.records.delete(key);
    for (const record of change.put) this.records.set(record.key, record);
  }
  async delete(keys: readonly string[]) {
    for (const key of keys) this.records.delete(key);
  }
  async clear() {
    this.records.clear();
  }
}

function fail(text: string) {
  return new Error(text);
}

/** A version-1 record held one path's image and information together under `{udn}|{path}`. */
function upgradeFromVersion1(store: IDBObjectStore): void {
  const cursorRequest = store.openCursor();
  cursorRequest.onsuccess = () => {
    const cursor = cursorRequest.result;
    if (!cursor) return;
    const old = cursor.value as Partial<PreviewRecord> & { key: string };
    if (old.kind === undefined && typeof old.udn === "string" && typeof old.path === "string") {
      const base = {
        udn: old.udn,
        path: old.path,
        rotation: typeof old.rotation === "number" ? old.rotation & 3 : 0,
        size: typeof old.size === "number" ? old.size : null,
        lastModified: typeof old.lastModified === "string" ? old.lastModified : null,
        usedAt: typeof old.usedAt === "number" ? old.usedAt : Date.now(),
      };
      if (old.blob instanceof Blob) {
        store.put({
          ...base,
          key: bytesKey(old.udn, groupKeyOf(old.path)),
          kind: "bytes",
          blob: old.blob,
        });
      }
      store.put({ ...base, key: metaKey(old.udn, old.path), kind: "meta" });
      cursor.delete();
    }
    cursor.continue();
  };
}

export class IndexedPreviewDatabase implements PreviewDatabase {
  private opening: Promise<IDBDatabase> | null = null;

  constructor(private readonly factory: IDBFactory) {}

  private open(): Promise<IDBDatabase> {
    if (this.opening) return this.opening;
    const opening = new Promise<IDBDatabase>((resolve, reject) => {
      let request: IDBOpenDBRequest;
      try {
        request = this.factory.open(DATABASE_NAME, DATABASE_VERSION);
      } catch {
        reject(fail("cannot open the preview cache database"));
        return;
      }
      request.onupgradeneeded = (event) => {
        const database = request.result;
        if (event.oldVersion < 1 || !database.objectStoreNames.contains(STORE)) {
          const store = database.createObjectStore(STORE, { keyPath: "key" });
          store.createIndex("udn", "udn");
          store.createIndex("usedAt", "usedAt");
          return;
        }
        const store = request.transaction!.objectStore(STORE);
        if (!store.indexNames.contains("udn")) store.createIndex("udn", "udn");
        if (!store.indexNames.contains("usedAt")) store.createIndex("usedAt", "usedAt");
        if (event.oldVersion === 1) upgradeFromVersion1(store);
      };
      request.onblocked = () => reject(fail("preview cache database is blocked"));
      request.onerror = () => reject(fail("cannot open the preview cache database"));
      request.onsuccess = () => {
        const database = request.result;
        // A newer page elsewhere wants the database: give way, and open afresh next time.
        database.onversionchange = () => {
          database.close();
          this.opening = null;
        };
        resolve(database);
      };
    });
    this.opening = opening;
    opening.catch(() => {
      if (this.opening === opening) this.opening = null;
    });
    return opening;
  }

  private async run<T>(
    mode: IDBTransactionMode,
    work: (store: IDBObjectStore, done: (value: T) => void) => void,
    failure: string,
    aborted = failure,
  ): Promise<T> {
    const database = await this.open();
    return new Promise<T>((resolve, reject) => {
      let result: T;
      let transaction: IDBTransaction;
      try {
        transaction = database.transaction(STORE, mode);
      } catch {
        reject(fail(failure));
        return;
      }
      transaction.oncomplete = () => resolve(result);
      transaction.onerror = () => reject(fail(failure));
      transaction.onabort = () => reject(fail(aborted));
      try {
        work(transaction.objectStore(STORE), (value) => (result = value));
      } catch {
        transaction.abort();
      }
    });
  }

  get(key: string) {
    return this.run<PreviewRecord | undefined>(
      "readonly",
      (store, done) => {
        const request = store.get(key);
        request.onsuccess = () => done(request.result as PreviewRecord | undefined);
      },
      "preview cache read/write failed",
    );
  }

  prefix(prefix: string) {
    return this.run<PreviewRecord[]>(
      "readonly",
      (store, done) => {
        const request = store.getAll(IDBKeyRange.bound(prefix, `${prefix}\uffff`));
        request.onsuccess = () => done(request.result as PreviewRecord[]);
      },
      "preview cache prefix meta failed",
    );
  }

  all() {
    return this.run<PreviewRecord[]>(
      "readonly",
      (store, done) => {
        const request = store.getAll();
        request.onsuccess = () => done(request.result as PreviewRecord[]);
      },
      "cannot scan the preview cache",
    );
  }

  update(keys: readonly string[], decide: (current: ReadonlyMap<string, PreviewRecord>) => Change) {
    return this.run<void>(
      "readwrite",
      (store, done) => {
        const current = new Map<string, PreviewRecord>();
        let waiting = keys.length;
        const apply = () => {
          const change = decide(current);
          for (const key of change.delete) store.delete(key);
          for (const record of change.put) store.put(record);
          done(undefined);
        };
        if (waiting === 0) apply();
        for (const key of keys) {
          const request = store.get(key);
          request.onsuccess = () => {
            if (request.result) current.set(key, request.result as PreviewRecord);
            waiting -= 1;
            if (waiting === 0) apply();
          };
        }
      },
      "preview cache write failed",
      "preview cache write aborted",
    );
  }

  delete(keys: readonly string[]) {
    return this.run<void>(
      "readwrite",
      (store, done) => {
        for (const key of keys) store.delete(key);
        done(undefined);
      },
      "preview cache meta write failed",
      "preview cache meta write aborted",
    );
  }

  clear() {
    return this.run<void>(
      "readwrite",
      (store, done) => {
        store.clear();
        done(undefined);
      },
      "preview cache write failed",
    );
  }
}

/** The web view's indexed database when it has one, else the in-memory stand-in. */
export function openPreviewDatabase(): PreviewDatabase {
  const factory = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  return factory ? new IndexedPreviewDatabase(factory) : new MemoryPreviewDatabase();
}
