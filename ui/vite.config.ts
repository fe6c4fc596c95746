import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import react from "@vitejs/plugin-react";
import { type Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { BaseSequencer, type TestSpecification } from "vitest/node";
import { NOT_FOUND_DOCUMENTS, ROUTES } from "./src/frame/route-table.ts";

// Every route is exported under its own document, so the page server finds "/players" as
// "players.html"; the client router then draws the page for the address. Each copy names itself
// in a meta tag, which shows which document a request was answered with.
function routeDocuments(): Plugin {
  let outDir = "dist";
  return {
    name: "route-documents",
    apply: "build",
    configResolved(config) {
      outDir = config.build.outDir;
    },
    closeBundle() {
      const index = readFileSync(join(outDir, "index.html"), "utf8");
      for (const doc of [...ROUTES.map((r) => r.document), ...NOT_FOUND_DOCUMENTS]) {
        const named = index.replace("<head>", `<head>\n    <meta name="page-document" content="${doc}" />`);
        writeFileSync(join(outDir, doc), named);
      }
    },
  };
}

// A worker that shares its module registry and window between files (isolate: false below) is only
// reused while the next file in the queue asks for the same environment; at every change between a
// jsdom file and a node file it ends, and the next one imports everything and builds its window
// again. The default order (longest first after a run, largest first on a fresh clone) mixes the two
// kinds, so the files of one environment run together here, each kind in the default order.
const ENVIRONMENT_DOCBLOCK = /@vitest-environment\s+([\w-]+)/;
class EnvironmentSequencer extends BaseSequencer {
  async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
    const sorted = await super.sort(files);
    const environment = (spec: TestSpecification) =>
      ENVIRONMENT_DOCBLOCK.exec(readFileSync(spec.moduleId, "utf8"))?.[1] ?? spec.project.config.environment;
    const groups = new Map<string, TestSpecification[]>();
    for (const spec of sorted) {
      const key = environment(spec);
      groups.set(key, [...(groups.get(key) ?? []), spec]);
    }
    return [...groups.values()].flat();
  }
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
    environment: "node",
    include: ["src/**/*.test.{ts,tsx}"],
    // Worker start-up is slow on a busy machine: threads start faster than processes, and a few
    // workers start more reliably than many.
    pool: "threads",
    maxWorkers: 2,
    // A fresh module registry and jsdom window per file cost most of the run; the files share them
    // within a worker instead, so each test leaves no rendered tree, stub, timer, storage or address
    // behind (the page tests end with cleanupPage), and leak-check fails a file that does.
    isolate: false,
    sequence: { sequencer: EnvironmentSequencer },
    setupFiles: ["src/test-support/leak-check.ts"],
    testTimeout: 30_000,
  },
});
