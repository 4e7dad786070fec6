// The page's lint: the language rules, TypeScript's, and React's rules of hooks, including the
// ones that catch effects which set state or miss a dependency. Warnings fail the check too.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";
import { defineConfig } from "eslint/config";

export default defineConfig([
  { ignores: ["dist/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      // As TypeScript's own check: a leading underscore marks a parameter that a signature needs.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  // Browsing and the previews meet only in domain/content, through the port the core hands over;
  // neither reaches into the other. A test may build the real previews for the manager it drives,
  // as the core does (app/previews.ts), with a database of its own.
  {
    files: ["src/domain/browse/**"],
    ignores: ["**/*.test.ts"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: "(^|/)preview(/|$)",
              message: "Browsing sees the previews through domain/content/previews_port.ts.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["src/domain/preview/**"],
    ignores: ["**/*.test.ts"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              regex: "(^|/)browse(/|$)",
              message: "The previews see their host through domain/content/previews_port.ts.",
            },
          ],
        },
      ],
    },
  },
]);
