// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { checkedMapRow, customMaps, MAP_GONE, mapOptionsOf, officialMaps, useMapDatabase, type MapRecord } from "./map-database";

const island: MapRecord = { id: 1, map_id: "TheIsland_WP", label: "The Island", mod_id: null, is_official: true, is_user_added: false };
const genesis: MapRecord = { id: 9, map_id: "Genesis_WP", label: "Genesis", mod_id: "955333", is_official: false, is_user_added: true };

describe("map records", () => {
  it("offer their label, with ' (Mod)' when a mod brings them", () => {
    expect(mapOptionsOf([island, genesis])).toEqual([
      { value: "TheIsland_WP", label: "The Island" },
      { value: "Genesis_WP", label: "Genesis (Mod)" },
    ]);
    expect(mapOptionsOf([{ ...genesis, mod_id: "" }])[0].label).toBe("Genesis");
  });
  it("are official or custom by is_user_added", () => {
    expect(officialMaps([island, genesis])).toEqual([island]);
    expect(customMaps([island, genesis])).toEqual([genesis]);
  });
  it.each([
    [{ mapId: "  ", label: "Genesis", modId: "" }, { refused: "Map ID is required" }],
    [{ mapId: "Genesis_WP", label: " \t", modId: "" }, { refused: "Display name is required" }],
    [{ mapId: " Genesis_WP ", label: " Genesis ", modId: "  " }, { mapId: "Genesis_WP", label: "Genesis", modId: null }],
    [{ mapId: "G", label: "G", modId: " 1,2 " }, { mapId: "G", label: "G", modId: "1,2" }],
  ])("a row %j saves as %j", (row, expected) => {
    expect(checkedMapRow(row)).toEqual(expected);
  });
});

describe("useMapDatabase", () => {
  afterEach(cleanupPage);

  it("loads once used, appends an added map, sends an empty mod id as none and refuses a vanished row", async () => {
    const backend = new FakeBackend()
      .on("get_all_maps", () => [island])
      .on("add_custom_map", (a) => ({ ...genesis, map_id: a.mapId, label: a.label, mod_id: a.modId ?? null }))
      .on("update_custom_map", () => false)
      .on("remove_custom_map", () => true)
      .install();
    const { result } = renderHook(() => useMapDatabase());
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.maps).toEqual([island]);

    await act(() => result.current.addMap("Genesis_WP", "Genesis", ""));
    expect(backend.callsOf("add_custom_map")).toEqual([{ mapId: "Genesis_WP", label: "Genesis", modId: null }]);
    expect(result.current.mapOptions.map((o) => o.value)).toEqual(["TheIsland_WP", "Genesis_WP"]);

    await expect(result.current.updateMap(9, "Genesis_WP", "Genesis", null)).rejects.toBe(MAP_GONE);
    await act(() => result.current.removeMap(9));
    expect(result.current.maps).toEqual([island]);
  });

  it("keeps a load failure's text", async () => {
    new FakeBackend()
      .on("get_all_maps", () => {
        throw new Error("Failed to get maps: disk I/O error");
      })
      .install();
    const { result } = renderHook(() => useMapDatabase());
    await waitFor(() => expect(result.current.error).toBe("Failed to get maps: disk I/O error"));
    expect(result.current.maps).toEqual([]);
  });
});
