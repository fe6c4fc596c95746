// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { SecretField } from "./SecretField";

function Harness() {
  const [v, setV] = useState("abc");
  return <SecretField aria-label="Token" value={v} onChange={setV} showLabel="Show token" hideLabel="Hide token" />;
}

describe("SecretField", () => {
  afterEach(cleanup);

  it("hides the secret until the toggle shows it, and hides it again", () => {
    render(<Harness />);
    const input = screen.getByLabelText("Token") as HTMLInputElement;
    expect(input.type).toBe("password");
    expect(input.autocomplete).toBe("off");
    fireEvent.click(screen.getByRole("button", { name: "Show token" }));
    expect(input.type).toBe("text");
    expect(input.value).toBe("abc");
    fireEvent.change(input, { target: { value: "abcd" } });
    fireEvent.click(screen.getByRole("button", { name: "Hide token" }));
    expect(input.type).toBe("password");
    expect(input.value).toBe("abcd");
  });
});
