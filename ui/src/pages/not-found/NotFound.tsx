export function NotFound() {
  return (
    <div className="not-found" data-testid="page-not-found">
      <h1>404</h1>
      <div className="not-found-divider" />
      <p>This page could not be found.</p>
    </div>
  );
}
