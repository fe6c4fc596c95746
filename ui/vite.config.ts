import { copyFileSync } from "node:fs";
import { join } from "node:path";
import react from "@vitejs/plugin-react";
import { type Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { NOT_FOUND_DOCUMENTS, ROUTES } from "./src/frame/route-table.ts";

// Every route is exported under its own document, so the page server finds "/players" as
// "players.html"; the client router then draws the page for the address.
function routeDocuments(): Plugin {
  let outDir = "dist";
  return {
    name: "route-documents",
    apply: "build",
    configResolved(config) {
      outDir = config.build.outDir;
    },
    closeBundle() {
      const index = join(outDir, "index.html");
      for (const doc of [...ROUTES.map((r) => r.document), ...NOT_FOUND_DOCUMENTS]) {
        if (doc !== "index.html") copyFileSync(index, join(outDir, doc));
      }
    },
  };
}

export default defineConfig({
  plugins: [react(), routeDocuments()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Inline assets would need data: scripts; keep every script a file of the page origin.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
