// A reply read as free JSON: any non-null object, whose fields the reader then checks one by one.
export const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;
