// Handlers of the batch reads for FakeBackend, each answering a key as the single command would.
type Handler = (args: Record<string, unknown>) => unknown;

// A batch read keyed by install paths (`installPaths`), answered per path by `single`.
export function perPath(single: (installPath: string) => unknown): Handler {
  return (args) => Object.fromEntries((args.installPaths as string[]).map((p) => [p, single(p)]));
}

// batch_check_installation_status: each path installed as `installed` says (all by default).
export function installations(installed: (installPath: string) => boolean = () => true): Handler {
  return (args) =>
    (args.profiles as { uuid: string; install_path: string }[]).map((p) => ({ uuid: p.uuid, is_installed: installed(p.install_path) }));
}
