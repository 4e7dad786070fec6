// The command adapter: the services that call the back end's commands (services.ts), the records
// they answer with (records.ts), the mappers that make those records from replies (mappers.ts) and
// the decoding of image frames (frames.ts). The rest of the page imports from here.
export type * from "./records";
export * from "./services";
