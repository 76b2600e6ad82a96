// eslint's configuration for the modern page's scripts and their unit tests (src/output/assets):
// the recommended rules; the scripts are classic scripts run by a browser, with the globals they
// use named one by one ("module" is Node's, where a script exports its functions to the tests).
import js from '@eslint/js';

export default [
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: {
      ecmaVersion: 2019,
      sourceType: 'script',
      globals: {
        addEventListener: 'readonly', clearTimeout: 'readonly', document: 'readonly',
        history: 'readonly', location: 'readonly', module: 'readonly', setTimeout: 'readonly',
        URLSearchParams: 'readonly', window: 'readonly',
      },
    },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module' },
  },
];
