// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { ConfirmDialog } from "./ConfirmDialog";
import { joinTime, splitTime } from "./time-value";

describe("time of day value", () => {
  it.each([
    ["", "00", "00"],
    [null, "00", "00"],
    ["07:05", "07", "05"],
    ["7:5", "07", "05"],
    ["23:59", "23", "59"],
    ["24:00", "", "00"],
    ["12:60", "12", ""],
    ["ab:cd", "", ""],
    ["12", "12", ""],
  ])("%j shows hours %j and minutes %j", (value, hours, minutes) => expect(splitTime(value)).toEqual({ hours, minutes }));

  it("joins the two parts, a missing part as 00", () => {
    expect(joinTime("08", "30")).toBe("08:30");
    expect(joinTime("", "30")).toBe("00:30");
  });
});

function ConfirmHarness({ action }: { action: () => Promise<void> }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <span data-testid="state">{open ? "open" : "closed"}</span>
      <ConfirmDialog
        open={open}
        onOpenChange={setOpen}
        title="Delete Server"
        description="This cannot be undone."
        actionLabel="Delete"
        busyLabel="Deleting..."
        destructive
        onConfirm={action}
      />
    </>
  );
}

describe("ConfirmDialog", () => {
  afterEach(cleanup);

  it("shows the progressive label while busy, keeps the dialog open with the error on failure", async () => {
    let reject: (e: unknown) => void = () => undefined;
    render(<ConfirmHarness action={() => new Promise<void>((_, r) => (reject = r))} />);
    fireEvent.click(screen.getByText("Delete"));
    expect(screen.getByText("Deleting...").closest("button")!.disabled).toBe(true);
    expect(screen.getByText("Cancel").closest("button")!.disabled).toBe(true);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await act(async () => reject("Profile with UUID 'x' not found"));
    expect(screen.getByRole("alert").textContent).toBe("Profile with UUID 'x' not found");
    expect(screen.getByTestId("state").textContent).toBe("open");
    // Buttons are usable again after the failure.
    expect(screen.getByText("Delete").closest("button")!.disabled).toBe(false);
  });

  it("closes once the action succeeds", async () => {
    render(<ConfirmHarness action={() => Promise.resolve()} />);
    fireEvent.click(screen.getByText("Delete"));
    await waitFor(() => expect(screen.getByTestId("state").textContent).toBe("closed"));
  });
});
