import type { statusRows } from "./certificate-rules";

// The check's three answers, each in the colour of its state.
export function StatusRows({ rows }: { rows: ReturnType<typeof statusRows> }) {
  return (
    <dl className="cert-rows">
      {rows.map(([label, value, tone]) => (
        <div key={label} className="cert-row">
          <dt>{label}</dt>
          <dd className={`cert-${tone}`}>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
