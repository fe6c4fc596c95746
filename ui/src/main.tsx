import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "./frame/AppFrame";
import { canonicalPath } from "./frame/route-table";
import { readTokenOnce } from "./shell";
import "./styles.css";

// Take the token out of the address before anything else can read or copy it.
readTokenOnce();

// A document name in the address ("/players.html") names the same page as the bare route.
{
  const canonical = canonicalPath(window.location.pathname);
  if (canonical !== window.location.pathname)
    window.history.replaceState(window.history.state, "", canonical + window.location.search + window.location.hash);
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <BrowserRouter>
      <AppFrame />
    </BrowserRouter>
  </StrictMode>,
);
