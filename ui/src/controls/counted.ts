// A count with its noun in agreement: "1 ban", "2 bans", "0 bans".
export function counted(n: number, one: string, many = `${one}s`): string {
  return `${n} ${n === 1 ? one : many}`;
}
