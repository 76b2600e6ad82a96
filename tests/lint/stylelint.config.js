// stylelint's configuration for the modern page's style sheet (src/output/assets): the
// recommended rules.
export default {
  extends: ['stylelint-config-recommended'],
};
