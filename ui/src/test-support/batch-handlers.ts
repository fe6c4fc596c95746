// Handlers of the batch reads for FakeBackend, each answering a key as the single command would.
import type { ArgsOf, ReplyOf } from "../shell/commands";

// A batch read keyed by install paths (`installPaths`), answered per path by `single`; the reply
// type of the command it is given to checks what `single` answers.
export function perPath<T>(single: (installPath: string) => T): (args: { installPaths: string[] }) => Record<string, T> {
  return (args) => Object.fromEntries(args.installPaths.map((p) => [p, single(p)]));
}

// batch_check_installation_status: each path installed as `installed` says (all by default).
export function installations(
  installed: (installPath: string) => boolean = () => true,
): (args: ArgsOf<"batch_check_installation_status">) => ReplyOf<"batch_check_installation_status"> {
  return (args) => args.profiles.map((p) => ({ uuid: p.uuid, is_installed: installed(p.install_path) }));
}
