import "./fields.css";
export { CheckboxField, SelectField, SwitchField, TextField, TimeField } from "./SimpleFields";
export type { SelectFieldProps, TextFieldProps } from "./SimpleFields";
export { SliderField } from "./SliderField";
export { ComboboxField } from "./ComboboxField";
export type { FieldOption, FieldProps } from "./field-props";
export { useSettingBinding } from "./useSettingBinding";
export type { SettingBinding } from "./setting-binding";
