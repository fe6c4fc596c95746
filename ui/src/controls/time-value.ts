// The value of the shared time-of-day picker: "HH:MM". An empty value reads as midnight; a part
// that is not a valid hour or minute is shown empty (its placeholder) until one is chosen.
export const HOURS = Array.from({ length: 24 }, (_, i) => String(i).padStart(2, "0"));
export const MINUTES = Array.from({ length: 60 }, (_, i) => String(i).padStart(2, "0"));

function part(text: string | undefined, max: number): string {
  if (text === undefined || !/^\d{1,2}$/.test(text.trim())) return "";
  const n = Number(text.trim());
  return n <= max ? String(n).padStart(2, "0") : "";
}

export function splitTime(value: string | null | undefined): { hours: string; minutes: string } {
  if (!value || value.trim() === "") return { hours: "00", minutes: "00" };
  const [h, m] = value.split(":");
  return { hours: part(h, 23), minutes: part(m, 59) };
}

export function joinTime(hours: string, minutes: string): string {
  return `${hours || "00"}:${minutes || "00"}`;
}
