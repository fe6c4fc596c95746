import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { DEFAULT_CRON_TEXTS, formatRun, nextRuns, validateCron, withField } from "./cron";

interface CronCase {
  expression: string;
  valid: boolean;
  engine_valid?: boolean;
  from?: number;
  runs?: number[];
  error?: string;
}
const file = JSON.parse(readFileSync(join(__dirname, "../../../../tests/data/cron_cases.json"), "utf8")) as {
  zone: string;
  from: number;
  cases: CronCase[];
};


describe("the cron case file shared with the back end's engine", () => {
  it.each(file.cases)("$expression", (c) => {
    const check = validateCron(c.expression);
    expect(check.valid).toBe(c.valid);
    if (!check.valid) expect(check.error).toBe(c.error);
    if (c.runs) {
      const runs = nextRuns(c.expression, 5, new Date((c.from ?? file.from) * 1000), file.zone).map((d) => d.getTime() / 1000);
      expect(runs).toEqual(c.runs);
    }
  });
});

describe("validateCron", () => {
  it("words a valid expression in 12-hour English", () => {
    expect(validateCron("0 3 * * 0")).toEqual({ valid: true, description: "At 03:00 AM, only on Sunday" });
    expect(validateCron("0 20 * * 0")).toMatchObject({ description: expect.stringContaining("08:00 PM") });
  });

  it("takes the texts of the editor that uses it", () => {
    const texts = { fieldCount: "five please", weekdaySeven: "no sevens", fallback: "bad" };
    expect(validateCron("0 0 * *", texts)).toEqual({ valid: false, error: "five please" });
    expect(validateCron("0 3 * * 7", texts)).toEqual({ valid: false, error: "no sevens" });
    expect(validateCron("0 3 * * 7")).toEqual({ valid: false, error: DEFAULT_CRON_TEXTS.weekdaySeven });
  });

  // Only a weekday value of 7 is refused; a 7 as a step, or in another field, is no weekday.
  const seven = DEFAULT_CRON_TEXTS.weekdaySeven;
  it.each([
    ["0 3 * * 7", seven],
    ["0 3 * * 07", seven],
    ["0 3 * * 1,7", seven],
    ["0 3 * * 5-7", seven],
    ["0 3 * * 7-7", seven],
    ["0 3 * * 7/2", seven],
    ["0 3 * * 17", "Days of Week: value '17' is above 7"],
    ["0 3 * * */7", null],
    ["0 3 * * 1-5/7", null],
    ["*/7 3 * * 1-5", null],
    ["0 7 7 7 0", null],
  ])("weekday field of %s", (expression, error) => {
    const check = validateCron(expression);
    expect(check.valid ? null : check.error).toBe(error);
  });
});

describe("editing and showing", () => {
  it("replaces one field, an empty one by *", () => {
    expect(withField("0 3 * * *", 1, "5")).toBe("0 5 * * *");
    expect(withField("0 3 * * *", 0, "  ")).toBe("* 3 * * *");
    expect(withField("0 3", 4, "1-5")).toBe("0 3 * * 1-5");
  });

  it("lists a run as weekday, month, day, year at 12-hour time", () => {
    expect(formatRun(new Date(2026, 2, 8, 3, 0))).toBe("Sun, Mar 8, 2026 at 3:00 AM");
    expect(formatRun(new Date(2026, 11, 31, 0, 5))).toBe("Thu, Dec 31, 2026 at 12:05 AM");
    expect(formatRun(new Date(2026, 6, 4, 12, 30))).toBe("Sat, Jul 4, 2026 at 12:30 PM");
  });
});
