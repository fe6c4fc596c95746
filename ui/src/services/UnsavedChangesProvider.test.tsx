// @vitest-environment jsdom
import { act, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage } from "../test-support/fake-backend";
import { UnsavedChangesProvider, useUnsavedChanges, type UnsavedChangesValue } from "./UnsavedChangesProvider";

let api: UnsavedChangesValue | undefined;
function Probe() {
  api = useUnsavedChanges();
  return <span data-testid="flags">{`${api.hasUnsavedChanges} ${api.isLoading}`}</span>;
}
const flags = () => screen.getByTestId("flags").textContent;

describe("unsaved changes", () => {
  afterEach(cleanupPage);

  it("outside its provider reports nothing unsaved and ignores reports", () => {
    render(<Probe />);
    act(() => api!.setUnsavedChangesState(true, true));
    expect(flags()).toBe("false false");
  });

  it("takes a move of the loading flag at once and anything else once it has settled", async () => {
    render(
      <UnsavedChangesProvider>
        <Probe />
      </UnsavedChangesProvider>,
    );
    act(() => api!.setUnsavedChangesState(false, true));
    expect(flags()).toBe("false true");
    act(() => api!.setUnsavedChangesState(true, false));
    expect(flags()).toBe("true false");

    // Edits flickering while a form settles: only the last report counts, and not at once.
    act(() => {
      api!.setUnsavedChangesState(false);
      api!.setUnsavedChangesState(true);
      api!.setUnsavedChangesState(false, false);
    });
    expect(flags()).toBe("true false");
    await waitFor(() => expect(flags()).toBe("false false"));
  });
});
