import type { ReactNode } from "react";
import { Card, SkeletonRows } from "../../controls/list-card";

// What a tab shows in place of its table while the first read runs or after it failed; null once
// its rows are there.
export function TabPlaceholder({ loading, error, title, failure }: { loading: boolean; error: string | null; title: string; failure: string }): ReactNode {
  if (loading)
    return (
      <section className="players-card">
        <SkeletonRows rows={6} />
      </section>
    );
  if (error)
    return (
      <Card title={title}>
        <div className="error-box" role="alert">
          {failure}: {error}
        </div>
      </Card>
    );
  return null;
}
