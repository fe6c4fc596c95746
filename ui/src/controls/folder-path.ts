// Why a typed folder path cannot be stored, or null. Empty is allowed (it clears the setting);
// otherwise the path must be absolute, as the desktop's chooser gives it: "C:\...", "\\host\share"
// or "/...".
export function folderPathProblem(path: string): string | null {
  if (path === "") return null;
  if (path.includes("\0")) return "The path contains an invalid character";
  if (path.trim() !== path) return "The path must not begin or end with blanks";
  if (!/^([A-Za-z]:[\\/]|\\\\[^\\]+\\[^\\]+|\/)/.test(path)) return "Enter the full path of a folder (for example C:\\ArkServers\\Cache)";
  return null;
}
