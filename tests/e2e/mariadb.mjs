// A MariaDB server of a test's own: data folder, socket and port in a temporary folder, bound to
// 127.0.0.1 and set up without a look-up of any host name, with root reachable from 127.0.0.1 without
// a password and a user of the test's choosing.
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { freePort, missingTool, until } from "./harness.mjs";

const run = promisify(execFile);
const DAEMON = "/usr/sbin/mariadbd";
const INSTALL = "/usr/bin/mariadb-install-db";
const CLIENT = "/usr/bin/mariadb";

export function mariaDbMissing() {
  return missingTool([DAEMON, INSTALL, CLIENT].filter((p) => !existsSync(p)).map((p) => `${p} is not installed`)[0]);
}

export async function startMariaDb() {
  const dir = mkdtempSync(join(tmpdir(), "vam-e2e-mariadb-"));
  const data = join(dir, "data");
  mkdirSync(join(dir, "tmp"));
  const asRoot = process.getuid?.() === 0 ? ["--user=root"] : [];
  // --force: no look-up of this host's name, which fails where no /etc/hosts names it; the server
  // is reached by 127.0.0.1 only.
  await run(INSTALL, ["--no-defaults", "--force", "--auth-root-authentication-method=normal", "--skip-test-db", `--datadir=${data}`, ...asRoot]);
  const port = await freePort();
  const daemon = spawn(
    DAEMON,
    [
      "--no-defaults",
      `--datadir=${data}`,
      `--socket=${join(dir, "mysqld.sock")}`,
      `--port=${port}`,
      "--bind-address=127.0.0.1",
      "--skip-name-resolve",
      `--pid-file=${join(dir, "mysqld.pid")}`,
      `--log-error=${join(dir, "error.log")}`,
      `--tmpdir=${join(dir, "tmp")}`,
      "--skip-log-bin",
      "--innodb-buffer-pool-size=16M",
      ...asRoot,
    ],
    { stdio: "ignore" },
  );
  let exited = false;
  daemon.on("exit", () => (exited = true));
  const sql = (statements) => run(CLIENT, ["--no-defaults", "--protocol=tcp", "-h127.0.0.1", `-P${port}`, "-uroot", "-e", statements]);
  await until(
    async () => {
      if (exited) throw new Error(`mariadbd ended: ${readFileSync(join(dir, "error.log"), "utf8")}`);
      return sql("SELECT 1").then(
        () => true,
        () => false,
      );
    },
    "mariadbd to accept connections",
    60_000,
  );
  return {
    port,
    sql,
    async stop() {
      if (!exited) {
        daemon.kill("SIGTERM");
        await until(async () => exited, "mariadbd to end", 30_000).catch(() => daemon.kill("SIGKILL"));
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
