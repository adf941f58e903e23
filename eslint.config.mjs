// One lint setup for the front end, devcloud, the end-to-end tests, the soak
// and the bench pages. It looks for faults (hooks called out of order, stale
// effect dependencies, unused names, lost error causes); layout is Prettier's.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  {
    ignores: ['**/node_modules/', '**/dist/', 'build/', 'build-*/', 'frontend/public/', 'devcloud/data/'],
  },
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ['frontend/src/**/*.{ts,tsx}', 'frontend/shell/**/*.ts'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    files: ['frontend/*.ts', 'frontend/bench/**', 'frontend/scripts/**', 'devcloud/**', 'tests/**', 'bench/**'],
    languageOptions: { globals: globals.node },
  },
  {
    rules: {
      // A name kept on purpose starts with `_`; a caught error need not be read.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
      // Outside text (scanned codes, file names, links) has its control
      // characters stripped on purpose, and an escape like \u0000 can only be
      // written on purpose; the rule would flag just those.
      'no-control-regex': 'off',
    },
  },
  {
    // Tests read the loose JSON answers of the core and the server the way a
    // caller that knows the shape would; `any` there hides no product fault.
    files: ['**/*.test.{ts,tsx,mjs}', 'frontend/src/test/**', 'frontend/bench/**', 'devcloud/test/**', 'tests/**', 'bench/**'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
);
